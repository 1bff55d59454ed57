#pragma once
// Encodes whole pictures and palettes into the data of the five chunk types
// the viewer decodes (COLOR, LC, BLACK, BRUN, COPY), as a paint program's FLI
// writer would, and decodes such frames again so that a writer can check
// each frame it made against the picture it meant.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tools/flick_encoder/flick_bytes.h"

namespace flick_encoder {

constexpr int PictureWidth = 320;
constexpr int PictureHeight = 200;
constexpr int PictureBytes = PictureWidth * PictureHeight;

// One byte a pixel, 320 a row, top row first: the layout of the display memory.
using Picture = std::array<std::uint8_t, PictureBytes>;
// 256 entries of red, green and blue, six bits each.
using Palette = std::array<std::uint8_t, 768>;
// Any 64,000 pixels in that layout.
using Pixels = std::span<const std::uint8_t>;

enum ChunkType : std::uint16_t {
    ChunkColor = 11,
    ChunkLc = 12,
    ChunkBlack = 13,
    ChunkBrun = 15,
    ChunkCopy = 16,
};

// A chunk's data (without its header), the packets it holds and the pixels they draw.
struct Encoded {
    std::string data;
    std::uint32_t packets = 0;
    std::uint32_t pixels = 0;
};

// COLOR: the entries that differ from previous (all 256 when previous is null).
std::string EncodeColor(const Palette& palette, const Palette* previous);

// BRUN: all 200 rows, each in fills of three equal pixels or more (at most
// 127) and copies of what lies between (at most 128).
Encoded EncodeBrun(Pixels picture);

// How an LC row moves past more than 255 unchanged pixels, which one skip
// byte cannot hold.
enum class LongSkip {
    // Skip 255 and repeat a pixel no times: a packet of size 0, whose one
    // pixel byte the format's decoder reads and some other players do not.
    EmptyRepeat,
    // Skip 255 and copy the unchanged pixel behind them again: the same three
    // bytes, read alike by every player. Files meant for others use this.
    ResentPixel,
};

struct LcStyle {
    // Unchanged stretches at least this long inside a changed one are
    // skipped; shorter ones are cheaper sent again.
    int shortest_skip = 3;
    // Equal pixels at least this many are worth a fill packet of their own.
    int shortest_fill = 3;
    LongSkip long_skip = LongSkip::ResentPixel;
};

// LC: the lines from the first changed one to the last, each in skips,
// fills and copies of the changed spans. Nothing changed: no lines.
Encoded EncodeLc(Pixels before, Pixels after, LcStyle style = {});

// COPY: the 64,000 pixels as they are.
std::string EncodeCopy(Pixels picture);

// Decodes one frame (header and chunks) onto a picture and a palette the way
// the viewer does. False when the frame is not one these encoders could have
// made (bad magic, a chunk that runs past the frame, an unknown type).
bool DecodeFrame(const std::string& frame, Picture& picture, Palette& palette);

}  // namespace flick_encoder
