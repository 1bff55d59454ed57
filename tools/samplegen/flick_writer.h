#pragma once
// Writes FLI animations: the 128-byte file header, frames of chunks, and the
// encoders of the five chunk types the viewer decodes (COLOR, LC, BLACK, BRUN,
// COPY). A small decoder of the same chunks lets a writer check each frame it
// made against the picture it meant. The sample generator and the end-to-end
// tests build their animations with it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace samplegen {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
constexpr int PictureBytes = PictureWidth * PictureHeight;

using Bytes = std::vector<std::uint8_t>;
// One byte a pixel, 320 a row, top row first: the layout of the display memory.
using Picture = std::array<std::uint8_t, PictureBytes>;
// 256 entries of red, green and blue, six bits each.
using Palette = std::array<std::uint8_t, 768>;

enum ChunkType : std::uint16_t {
    ChunkColor = 11,
    ChunkLc = 12,
    ChunkBlack = 13,
    ChunkBrun = 15,
    ChunkCopy = 16,
};

// The data of a chunk, without its 6-byte header.
// COLOR: the entries that differ from previous (all 256 when previous is null).
Bytes EncodeColor(const Palette& palette, const Palette* previous);
// LC: the lines and pixels of next that differ from previous; empty when none do.
Bytes EncodeLc(const Picture& previous, const Picture& next);
// BRUN: all 200 rows, each run-length compressed.
Bytes EncodeBrun(const Picture& picture);
// COPY: the 64,000 pixels as they are.
Bytes EncodeCopy(const Picture& picture);

// A chunk with its header: Bytes counts the header, the data and the pad byte
// that follows odd data of COLOR, LC and BRUN.
Bytes MakeChunk(std::uint16_t type, const Bytes& data);
// A frame: its 16-byte header, then the chunks.
Bytes MakeFrame(const std::vector<Bytes>& chunks, std::uint16_t magic = 0xF1FA);

struct FlickHeaderFields {
    std::uint16_t magic = 0xAF11;
    std::uint16_t width = PictureWidth;
    std::uint16_t height = PictureHeight;
    std::uint16_t speed = 5;  // ticks of about 1/72.8 s from one frame to the next
};

// Collects frames and gives the file: header first, with the file's size
// and the number of frames filled in.
class FlickWriter {
public:
    explicit FlickWriter(FlickHeaderFields fields) : fields_(fields) {}
    // False when the frame is too large for the viewer's 64 KiB frame store.
    bool AddFrame(const Bytes& frame);
    std::size_t FrameCount() const { return frames_.size(); }
    Bytes File() const;

private:
    FlickHeaderFields fields_;
    std::vector<Bytes> frames_;
};

// Decodes one frame (header and chunks) onto a picture and a palette the way
// the viewer does. False when the frame is not one this writer could have
// made (bad magic, a chunk that runs past the frame, an unknown type).
bool DecodeFrame(const Bytes& frame, Picture& picture, Palette& palette);

// Writes bytes to a file; false when it cannot.
bool WriteBytes(const std::string& path, const Bytes& bytes);

}  // namespace samplegen
