/*
 * Puts the reader's shared header records on a text screen, waits for a key and switches back to
 * mode 13h. WalkChunks calls it through its report action, after ReadChunkHeader has filled
 * ChunkHeader. Nothing here moves ReadCursor; the walk itself steps over the chunk once this
 * returns.
 */
#include "player/chunk_report.h"

#include "platform/platform.h"
#include "player/flick_reader.h"

namespace player {

namespace {
constexpr std::uint8_t LightGreyOnBlack = 0x07;

// %lu takes an unsigned long, which need not be the type behind std::uint32_t, so the 32-bit
// values pass through here.
unsigned long Long(std::uint32_t value) { return value; }
}  // namespace

// ReadFrame has already advanced file_position to the next frame: in frame 0 with 1,000 Bytes it
// is 128 + 1,000 = 1,128. For that frame's first chunk, buffer_offset is 6.
void ShowChunkReport(std::uint16_t chunk, std::uint16_t frame, std::uint16_t buffer_offset,
                     std::uint32_t file_position) {
    using platform::ConsolePrint;
    platform::SetVideoMode(platform::ModeText80x25);
    platform::ConsoleGotoXY(1, 1);
    platform::ConsoleSetAttribute(LightGreyOnBlack);

    ConsolePrint("Aaarg. You have found the DODGY FLI CHUNK ID screen. Do me a favour and\r\n");
    ConsolePrint("Send me the FLI file.\r\n\r\n");
    ConsolePrint("Error on Chunk: %u  Details are :\r\n", chunk);
    ConsolePrint("   FrameHeader for frame %u:\r\n", frame);
    ConsolePrint("     Bytes =%lu   (<65536)\r\n", Long(FrameHeader.Bytes));
    ConsolePrint("     Magic =%X    (F1FA)\r\n", FrameHeader.Magic);
    ConsolePrint("     Chunks=%u\r\n", FrameHeader.Chunks);
    ConsolePrint("   ChunkHeader for chunk %u:\r\n", chunk);
    ConsolePrint("      Bytes =%lu\r\n", Long(ChunkHeader.Bytes));
    ConsolePrint("      Type  =%u\r\n", ChunkHeader.Type);
    ConsolePrint("   FlickHeader :\r\n");
    ConsolePrint("      size  =%lu\r\n", Long(FlickHeader.size));
    ConsolePrint("      magic =%X   (AF11)\r\n", FlickHeader.magic);
    ConsolePrint("      frames=%u   (less than 4000)\r\n", FlickHeader.frames);
    ConsolePrint("      width =%u   (320)\r\n", FlickHeader.width);
    ConsolePrint("      height=%u   (200)\r\n", FlickHeader.height);
    ConsolePrint("      bpp   =%u   (8)\r\n", FlickHeader.bpp);
    ConsolePrint("      flags =%u   (0)\r\n", FlickHeader.flags);
    ConsolePrint("      speed =%u\r\n", FlickHeader.speed);
    ConsolePrint("      next  =%lu  (0)\r\n", Long(FlickHeader.next));
    ConsolePrint("      frit  =%u   (0)\r\n", FlickHeader.frit);
    // No line end: the cursor waits behind the last word.
    ConsolePrint(" Filepos=%lu BufferOffset=%u. Press any key to continue skipping chunk", Long(file_position),
                 buffer_offset);

    platform::ReadCharNoEcho();
    // Later chunks of this frame are still decoded for the mode 13h picture, so the mode must be
    // back before the walk goes on.
    EnterGraphicsMode();
}

}  // namespace player
