#pragma once
// Where the picture goes in the window. The VGA scans 400 lines in every
// mode the program uses (mode 13h doubles each of its 200), and a monitor
// shows them 4:3. Each scan line gets the same whole number of rows, the
// largest that fits; the width follows the 4:3 frame, and never drops below
// one pixel a dot. The rest of the window is black.

#include <cstdint>

#include "platform/render/render.h"

namespace platform {

constexpr int ScanLines = 400;

struct PictureBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 0;  // rows per scan line; 0 when even one does not fit
};

// The frame at a whole scale, for an image this many pixels wide.
int FrameWidth(int image_width, int scale);

// The picture in an area of so many pixels, centred.
PictureBox FitPicture(int image_width, int area_width, int area_height);

}  // namespace platform

namespace platform {

// How a 32-bit pixel of the window holds red, green and blue.
struct PixelPacking {
    int red_shift = 16;
    int green_shift = 8;
    int blue_shift = 0;
    std::uint32_t opaque = 0;  // the alpha bits, all set
};

// Scales a rendered image into the box of a window's 32-bit pixels: each
// window pixel shows the image pixel under its centre. The rows of the box
// are written; what lies around it is left alone.
void ScaleInto(const Image& image, const PictureBox& box, PixelPacking packing, std::uint32_t* pixels,
               int pixels_per_row);

}  // namespace platform
