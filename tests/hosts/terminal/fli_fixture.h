#pragma once
// A small animation for the runs of the real program: a colour gradient with
// a square that moves from frame to frame, every frame a full copy.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/flick_encoder/flick_bytes.h"

namespace movarix_test {

// speed is in ticks of the playback clock (about 72.8 a second).
inline std::string MovingSquareFli(int frames, unsigned speed) {
    std::string rgb;
    for (int i = 0; i < 256; ++i) rgb += flick_encoder::Bytes({i / 4, (i * 3 / 4) % 64, 63 - i / 4});
    std::vector<std::string> body;
    for (int frame = 0; frame < frames; ++frame) {
        std::string pixels(64000, '\0');
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x)
                pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<char>((x + y) / 2);
        }
        const int left = (frame * 17) % 280;
        const int top = (frame * 11) % 160;
        for (int y = top; y < top + 40; ++y) {
            for (int x = left; x < left + 40; ++x)
                pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<char>(255);
        }
        std::vector<std::string> chunks;
        if (frame == 0) chunks.push_back(flick_encoder::ColorChunk({{0, rgb}}));
        chunks.push_back(flick_encoder::CopyChunk(pixels));
        body.push_back(flick_encoder::Frame(chunks));
    }
    flick_encoder::FlickFields fields;
    fields.speed = static_cast<std::uint16_t>(speed);
    return flick_encoder::Flick(fields, body);
}

// A file that is no animation at all: the header's magic is wrong.
inline std::string NotAFli() {
    flick_encoder::FlickFields fields;
    fields.magic = 0x1234;
    fields.frames = 0;
    fields.width = 0;
    fields.height = 0;
    fields.bpp = 0;
    return flick_encoder::FlickHeaderBytes(fields, 128);
}

}  // namespace movarix_test
