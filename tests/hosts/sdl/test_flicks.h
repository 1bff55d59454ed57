#pragma once
// Animations made for the window's tests and measurements: a still one
// whose frames are all alike, so any moment of its playback shows the same
// picture, and a busy one that changes every colour on every frame.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/flick_encoder/flick_bytes.h"

namespace window_test {

// COLOR: all 256 entries, turned by a number of places.
inline std::string PaletteChunk(int turn) {
    std::string rgb;
    for (int i = 0; i < 256; ++i) {
        const int index = (i + turn) & 0xFF;
        rgb += flick_encoder::Bytes({index & 63, (index >> 2) & 63, 63 - (index & 63)});
    }
    return flick_encoder::ColorChunk({{0, rgb}});
}

// BRUN: a picture with single-pixel detail in both directions: each row
// a literal packet of 128 pixels, then runs of 12 pixels to the right edge.
inline std::string PatternChunk() {
    std::vector<flick_encoder::BrunLine> rows;
    for (int y = 0; y < 200; ++y) {
        std::string literal;
        for (int x = 0; x < 128; ++x) {
            const bool grid = x % 40 == 0 || y % 25 == 0;
            literal += static_cast<char>(grid ? 255 : (x ^ y) & 1 ? x * 2 : y + 64);
        }
        flick_encoder::BrunLine row = {{-128, literal}};
        for (int run = 0; run < 16; ++run) row.push_back({12, flick_encoder::Bytes({run * 16 + y})});
        rows.push_back(row);
    }
    return flick_encoder::Chunk(15, flick_encoder::BrunData(rows));
}

// Four identical frames, each the whole palette and the whole picture.
inline std::string StillFlick() {
    const std::string frame = flick_encoder::Frame({PaletteChunk(0), PatternChunk()});
    return flick_encoder::Flick({.speed = 5}, {frame, frame, frame, frame});
}

// A frame a clock tick (speed 1: about 70 a second at the retrace), every
// frame turning the whole palette by one place, so every frame is new.
inline std::string BusyFlick(int frames) {
    std::vector<std::string> body = {flick_encoder::Frame({PaletteChunk(0), PatternChunk()})};
    for (int i = 1; i < frames; ++i) body.push_back(flick_encoder::Frame({PaletteChunk(i)}));
    return flick_encoder::Flick({.speed = 1}, body);
}

}  // namespace window_test
