#pragma once
// Video state to pixels, once, for every host that needs pixels: the window,
// the terminal's graphics and the PNG snapshots.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace platform {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
};

struct RenderPhase {
    bool cursor_on = true;  // the cursor's blink phase
    bool blink_on = true;   // the phase of attribute bit 7
};

// Text modes give 720x400 (9-dot cells; codes C0h to DFh repeat their eighth
// column in the ninth); mode 13h gives 320x200, one pixel a byte.
void Render(const VideoState& video, Image& image, RenderPhase phase = {});

// Writes an RGBA image as an RGB PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Image& image);

}  // namespace platform
