#pragma once
// The frame reader: the open file, the header records, FrameData and the
// ReadCursor through which the decoders take their bytes, and the chunk walk
// with its dispatch table. PlayFlick is built from these; so is flidump, which
// shows frame by frame what the player shows, and so are the tests.
//
// All of it is static and reused by every playback: between two playbacks
// the reader holds no file and no memory, only the records keep their last
// contents (a header shorter than 128 bytes keeps the previous file's fields).

#include <cstdint>

#include "platform/platform.h"
#include "player/flick_records.h"
#include "player/player.h"

namespace player {

extern FlickHeaderRecord FlickHeader;
extern FrameHeaderRecord FrameHeader;
extern ChunkHeaderRecord ChunkHeader;
extern platform::FileHandle FlickFile;
// File offset of the next FrameHeader to read.
extern std::uint32_t NextFramePos;
// The current frame's bytes behind its header, from offset 0; 65,536 bytes.
extern std::uint8_t* FrameData;
// Offset of the next byte to decode. Being 16 bits wide, every advance wraps
// at 65,536 by itself and the cursor never leaves FrameData.
extern std::uint16_t ReadCursor;
// Display memory of mode 13h: the picture is its first 64,000 bytes.
extern std::uint8_t* FrameBuffer;

// Opens the file, sets mode 13h, loads and tests the header and takes
// FrameData. PlayDone when all of it went well; otherwise what it took is
// given back and the result says why (PlayOpenFailed, PlayNotFlick,
// PlayTooWide, PlayTooTall, PlayNoFileBuffer).
PlayResult OpenFlick(const char* path);
void CloseFlickFile();
void FreeFrameData();

void EnterGraphicsMode();
void RewindFlick();
// Seeks to NextFramePos, loads the FrameHeader and (Bytes mod 65,536) bytes
// into FrameData, moves NextFramePos on by Bytes and the cursor to 0. What
// the seek and the reads return is not looked at: past the end of the file
// the records keep what the last reads left in them.
void ReadFrame();

std::uint8_t FetchByte();
std::uint16_t FetchWord();
std::uint32_t FetchLong();
void ReadChunkHeader();
void AlignCursor();

// What the walk does with a chunk of a type that has no decoder, before it
// passes over the chunk: the chunk report in playback, something quieter in
// flidump. Arguments: chunk number, frame number, ReadCursor (just behind the
// chunk's header) and NextFramePos.
using ChunkReportAction = void (*)(std::uint16_t chunk, std::uint16_t frame, std::uint16_t buffer_offset,
                                   std::uint32_t file_position);
// Told of each chunk once its header has been read (flidump's index).
using ChunkSeenAction = void (*)(std::uint16_t chunk);

// How a frame's chunk walk ended: all its chunks walked, or cut short
// because the frame asked for more work than any animation holds, or
// because a break was requested.
enum class WalkEnd : std::uint8_t { Complete, WorkLimit, BreakRequest };

// Walks the current frame's Chunks chunks from ReadCursor, each handed to
// its decoder by the dispatch table or to the report action.
WalkEnd WalkChunks(std::uint16_t frame, ChunkReportAction report, ChunkSeenAction seen = nullptr);

}  // namespace player
