#pragma once
// Where the picture goes in the window. The VGA scans 400 lines in every
// mode the program uses (mode 13h doubles each of its 200), and a monitor
// shows them 4:3. Each scan line gets the same whole number of rows, the
// largest that fits; the width follows the 4:3 frame, and never drops below
// one pixel a dot. The rest of the window is black.

#include <cstdint>
#include <vector>

#include "platform/render/render.h"

namespace platform::sdl {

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

}  // namespace platform::sdl

namespace platform::sdl {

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

// ScaleInto for one box kept from frame to frame: which image column and
// row each window pixel shows is worked out once, and a frame writes only
// the image rows that changed. Each image row is scaled across once, into
// the first window row that shows it, and copied to the others.
//
// Writing the window's memory is most of the cost of a frame: the display
// server reads it after every frame, so each line of it written must first
// be taken back from the processor that read it, and the fewer stores that
// wait for it the better. An image column's run of window pixels is stored
// four at a time, the last store running on into the next run, which
// overwrites it.
class WindowScaler {
public:
    // For images of this size in this box; a size the box cannot hold (no
    // box, no image) makes Write do nothing.
    void Arrange(int image_width, int image_height, const PictureBox& box, PixelPacking packing);

    // Writes the window rows that show image rows [first, end).
    void Write(const Image& image, int first, int end, std::uint32_t* pixels, int pixels_per_row);

    // The window rows, from the top of the box, that show image rows
    // [first, end) start at RowTop(first) and end before RowTop(end).
    int RowTop(int image_row) const { return row_tops_[static_cast<std::size_t>(image_row)]; }

    int image_width() const { return image_width_; }
    int image_height() const { return image_height_; }
    const PictureBox& box() const { return box_; }

private:
    int image_width_ = 0;
    int image_height_ = 0;
    PictureBox box_;
    PixelPacking packing_;
    std::vector<int> runs_;              // how many window columns each image column has
    int quad_columns_ = 0;               // the leading image columns stored four pixels at a time
    std::vector<int> row_tops_;          // image_height + 1 entries
    std::vector<std::uint32_t> packed_;  // one image row in the window's packing
};

}  // namespace platform::sdl
