#include "platform/host/sdl/window_layout.h"

#include <algorithm>
#include <vector>

namespace platform {

int FrameWidth(int image_width, int scale) { return std::max(image_width, (ScanLines * 4 * scale + 1) / 3); }

PictureBox FitPicture(int image_width, int area_width, int area_height) {
    PictureBox box;
    while (ScanLines * (box.scale + 1) <= area_height && FrameWidth(image_width, box.scale + 1) <= area_width) {
        ++box.scale;
    }
    if (box.scale > 0) {
        box.width = FrameWidth(image_width, box.scale);
        box.height = ScanLines * box.scale;
    } else {
        // Smaller than one row a line: shrink the smallest frame to fit.
        const int width = FrameWidth(image_width, 1);
        if (area_width * ScanLines <= area_height * width) {
            box.width = std::max(area_width, 1);
            box.height = std::max(area_width * ScanLines / width, 1);
        } else {
            box.height = std::max(area_height, 1);
            box.width = std::max(area_height * width / ScanLines, 1);
        }
    }
    box.x = (area_width - box.width) / 2;
    box.y = (area_height - box.height) / 2;
    return box;
}

void ScaleInto(const Image& image, const PictureBox& box, PixelPacking packing, std::uint32_t* pixels,
               int pixels_per_row) {
    if (image.width <= 0 || image.height <= 0 || box.width <= 0 || box.height <= 0) return;
    // Where each image column ends in the box: window pixel x shows image
    // column (2x + 1) * width / (2 * box width).
    std::vector<int> column_ends(static_cast<std::size_t>(image.width), 0);
    for (int x = 0; x < box.width; ++x) {
        const auto column =
            static_cast<std::size_t>((2 * static_cast<std::int64_t>(x) + 1) * image.width / (2 * box.width));
        column_ends[column] = x + 1;
    }
    for (std::size_t column = 1; column < column_ends.size(); ++column) {
        column_ends[column] = std::max(column_ends[column], column_ends[column - 1]);
    }
    int last_source_y = -1;
    const std::uint32_t* row_above = nullptr;
    for (int y = 0; y < box.height; ++y) {
        const auto source_y =
            static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * image.height / (2 * box.height));
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(box.y + y) * pixels_per_row + box.x;
        if (source_y == last_source_y) {
            // A scan line shown on several rows: the row above again.
            std::copy(row_above, row_above + box.width, out);
            continue;
        }
        last_source_y = source_y;
        row_above = out;
        const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(source_y) * image.width * 4;
        int x = 0;
        for (int column = 0; column < image.width; ++column, in += 4) {
            const std::uint32_t pixel = static_cast<std::uint32_t>(in[0]) << packing.red_shift |
                                        static_cast<std::uint32_t>(in[1]) << packing.green_shift |
                                        static_cast<std::uint32_t>(in[2]) << packing.blue_shift | packing.opaque;
            for (const int end = column_ends[static_cast<std::size_t>(column)]; x < end; ++x) out[x] = pixel;
        }
    }
}

}  // namespace platform
