#include "platform/host/sdl/window_layout.h"

#include <algorithm>
#include <cstring>

namespace platform::sdl {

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
    WindowScaler scaler;
    scaler.Arrange(image.width, image.height, box, packing);
    scaler.Write(image, 0, image.height, pixels, pixels_per_row);
}

void WindowScaler::Arrange(int image_width, int image_height, const PictureBox& box, PixelPacking packing) {
    const bool usable = image_width > 0 && image_height > 0 && box.width > 0 && box.height > 0;
    image_width_ = usable ? image_width : 0;
    image_height_ = usable ? image_height : 0;
    box_ = box;
    packing_ = packing;
    runs_.assign(static_cast<std::size_t>(image_width_), 0);
    row_tops_.assign(static_cast<std::size_t>(image_height_) + 1, 0);
    packed_.assign(static_cast<std::size_t>(image_width_), 0);
    quad_columns_ = 0;
    if (!usable) return;
    // Window pixel x shows image column (2x + 1) * width / (2 * box width),
    // and window row y image row (2y + 1) * height / (2 * box height); both
    // grow with x and y, so each image column has a run of window columns,
    // and each image row a run of window rows, empty when the box is
    // smaller than the image.
    for (int x = 0; x < box.width; ++x) {
        ++runs_[static_cast<std::size_t>((2 * static_cast<std::int64_t>(x) + 1) * image_width / (2 * box.width))];
    }
    // Four-pixel stores as long as the last of a run stays in the box.
    for (int start = 0; quad_columns_ < image_width_; ++quad_columns_) {
        const int run = runs_[static_cast<std::size_t>(quad_columns_)];
        if (start + (run + 3) / 4 * 4 > box.width) break;
        start += run;
    }
    std::size_t next = 0;
    for (int y = 0; y < box.height; ++y) {
        const auto row =
            static_cast<std::size_t>((2 * static_cast<std::int64_t>(y) + 1) * image_height / (2 * box.height));
        while (next <= row) row_tops_[next++] = y;
    }
    while (next < row_tops_.size()) row_tops_[next++] = box.height;
}

namespace {

// Four pixels, for one store.
using Quad = std::uint32_t __attribute__((vector_size(16)));

}  // namespace

void WindowScaler::Write(const Image& image, int first, int end, std::uint32_t* pixels, int pixels_per_row) {
    if (image.width != image_width_ || image.height != image_height_ || image_width_ == 0) return;
    first = std::max(first, 0);
    end = std::min(end, image_height_);
    const int box_width = box_.width;
    const int* runs = runs_.data();
    std::uint32_t* packed = packed_.data();
    for (int row = first; row < end; ++row) {
        const int top = RowTop(row);
        const int bottom = RowTop(row + 1);
        if (top == bottom) continue;
        const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(row) * image_width_ * 4;
        for (int column = 0; column < image_width_; ++column, in += 4) {
            packed[column] = static_cast<std::uint32_t>(in[0]) << packing_.red_shift |
                             static_cast<std::uint32_t>(in[1]) << packing_.green_shift |
                             static_cast<std::uint32_t>(in[2]) << packing_.blue_shift | packing_.opaque;
        }
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(box_.y + top) * pixels_per_row + box_.x;
        std::uint32_t* at = out;
        int column = 0;
        for (; column < quad_columns_; ++column) {
            const std::uint32_t pixel = packed[column];
            const Quad quad = {pixel, pixel, pixel, pixel};
            const int run = runs[column];
            for (int done = 0; done < run; done += 4) std::memcpy(at + done, &quad, sizeof quad);
            at += run;
        }
        for (; column < image_width_; ++column) {
            const std::uint32_t pixel = packed[column];
            for (const std::uint32_t* run_end = at + runs[column]; at < run_end; ++at) *at = pixel;
        }
        // The same scan line on the rows below: the row just written again.
        for (int y = top + 1; y < bottom; ++y) {
            std::memcpy(pixels + static_cast<std::ptrdiff_t>(box_.y + y) * pixels_per_row + box_.x, out,
                        static_cast<std::size_t>(box_width) * 4);
        }
    }
}

}  // namespace platform::sdl
