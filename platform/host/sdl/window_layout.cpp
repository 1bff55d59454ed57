#include "platform/host/sdl/window_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::sdl {

Scaling ScalingFromEnvironment() {
    const char* wanted = std::getenv("MOVARIX_SCALE");
    return wanted != nullptr && std::strcmp(wanted, "integer") == 0 ? Scaling::Integer : Scaling::Sharp;
}

int FrameWidth(int image_width, int scale) { return std::max(image_width, (ScanLines * 4 * scale + 1) / 3); }

namespace {

// The largest 4:3 frame in the area, at least a pixel each way.
PictureBox SharpBox(int area_width, int area_height) {
    PictureBox box;
    box.height = std::max(std::min(area_height, area_width * 3 / 4), 1);
    box.width = std::max(std::min(area_width, (box.height * 4 + 1) / 3), 1);
    box.scale = box.height % ScanLines == 0 ? box.height / ScanLines : 0;
    return box;
}

}  // namespace

PictureBox FitPicture(int image_width, int area_width, int area_height, Scaling scaling) {
    PictureBox box;
    if (scaling == Scaling::Sharp) {
        box = SharpBox(area_width, area_height);
    } else {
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
    }
    box.x = (area_width - box.width) / 2;
    box.y = (area_height - box.height) / 2;
    return box;
}

WindowSize FirstWindowSize(int usable_width, int usable_height) {
    // The program starts in text mode, 720 dots wide.
    const PictureBox whole = FitPicture(720, usable_width, usable_height, Scaling::Integer);
    const PictureBox box = whole.scale >= 2 ? whole : FitPicture(720, usable_width, usable_height, Scaling::Sharp);
    return {std::max(box.width, SmallestWindow.width), std::max(box.height, SmallestWindow.height)};
}

int SharpIntermediate(int image_size, int box_size) {
    if (image_size <= 0 || box_size <= 0) return 0;
    return image_size * std::max(1, (box_size + image_size - 1) / image_size);
}

std::vector<WindowScaler::Tap> AxisTaps(int image_size, int box_size, Scaling scaling) {
    std::vector<WindowScaler::Tap> taps;
    if (image_size <= 0 || box_size <= 0) return taps;
    taps.resize(static_cast<std::size_t>(box_size));
    const std::int64_t m = box_size;
    if (scaling == Scaling::Integer) {
        // The image pixel under each window pixel's centre.
        for (std::int64_t i = 0; i < m; ++i) {
            const int from = static_cast<int>((2 * i + 1) * image_size / (2 * m));
            taps[static_cast<std::size_t>(i)] = {from, from, 0};
        }
        return taps;
    }
    // Nearest pixel to `wide` pixels, a whole multiple of the image, then a
    // linear downscale: window pixel i samples the wide row at
    // (i + 1/2) * wide / m, between the centres of wide pixels i0 and i0 + 1.
    // In halves of a window pixel that is ((2i + 1) * wide - m) / 2m.
    const std::int64_t wide = SharpIntermediate(image_size, box_size);
    const std::int64_t factor = wide / image_size;
    for (std::int64_t i = 0; i < m; ++i) {
        WindowScaler::Tap& tap = taps[static_cast<std::size_t>(i)];
        const std::int64_t at = (2 * i + 1) * wide - m;
        if (at < 0) continue;  // before the first centre: the first pixel
        const std::int64_t i0 = at / (2 * m);
        const std::int64_t i1 = std::min(i0 + 1, wide - 1);
        const int weight = static_cast<int>(((at % (2 * m)) * 256 + m) / (2 * m));
        tap.from = static_cast<int>(i0 / factor);
        tap.next = static_cast<int>(i1 / factor);
        if (weight == 256) tap.from = tap.next;
        if (tap.from == tap.next || weight == 0 || weight == 256) {
            tap.next = tap.from;
        } else {
            tap.weight = weight;
        }
    }
    return taps;
}

void ScaleInto(const Image& image, const PictureBox& box, PixelPacking packing, std::uint32_t* pixels,
               int pixels_per_row, Scaling scaling) {
    WindowScaler scaler;
    scaler.Arrange(image.width, image.height, box, packing, scaling);
    scaler.Write(image, 0, image.height, pixels, pixels_per_row);
}

void WindowScaler::Arrange(int image_width, int image_height, const PictureBox& box, PixelPacking packing,
                           Scaling scaling) {
    const bool usable = image_width > 0 && image_height > 0 && box.width > 0 && box.height > 0;
    image_width_ = usable ? image_width : 0;
    image_height_ = usable ? image_height : 0;
    box_ = box;
    packing_ = packing;
    scaling_ = scaling;
    primed_ = false;
    columns_ = AxisTaps(image_width_, usable ? box.width : 0, scaling);
    rows_ = AxisTaps(image_height_, usable ? box.height : 0, scaling);
    // The columns as runs of one image column's colour, each followed by
    // at most one window pixel that blends it with the next.
    segments_.clear();
    for (const Tap& tap : columns_) {
        if (segments_.empty() || segments_.back().column != tap.from || segments_.back().weight != 0) {
            segments_.push_back({tap.from, 0, 0});
        }
        if (tap.weight == 0) {
            ++segments_.back().run;
        } else {
            segments_.back().weight = tap.weight;
        }
    }
    row_tops_.assign(static_cast<std::size_t>(image_height_) + 1, 0);
    row_ends_.assign(static_cast<std::size_t>(image_height_) + 1, 0);
    packed_.assign(static_cast<std::size_t>(image_width_), 0);
    across_.assign(static_cast<std::size_t>(image_width_ > 0 ? AcrossStride() : 0) * image_height_, 0);
    if (!usable) return;
    // Both image rows of a window row grow with it: the window rows that
    // show anything of rows r and after start after those whose last row is
    // before r, and those that show anything before e end after those whose
    // first row is.
    for (int row = 0; row <= image_height_; ++row) {
        int top = 0;
        int end = 0;
        for (const Tap& tap : rows_) {
            if (tap.next < row) ++top;
            if (tap.from < row) ++end;
        }
        row_tops_[static_cast<std::size_t>(row)] = top;
        row_ends_[static_cast<std::size_t>(row)] = end;
    }
}

namespace {

// a and b mixed, b by weight / 256, each of the four bytes on its own.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t low = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const std::uint32_t high = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return low | high;
}

// Four pixels, for one store.
using Quad = std::uint32_t __attribute__((vector_size(16)));

// Sixteen bytes, and the same widened for the products.
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Words = std::uint16_t __attribute__((vector_size(32)));

// The same for whole rows, sixteen bytes at a time.
void BlendRows(const std::uint32_t* a, const std::uint32_t* b, int weight, std::uint32_t* out, int pixels) {
    const auto keep = static_cast<std::uint16_t>(256 - weight);
    const auto mix = static_cast<std::uint16_t>(weight);
    int i = 0;
    for (; i + 4 <= pixels; i += 4) {
        Bytes from;
        Bytes next;
        std::memcpy(&from, a + i, sizeof from);
        std::memcpy(&next, b + i, sizeof next);
        const Words mixed =
            (__builtin_convertvector(from, Words) * keep + __builtin_convertvector(next, Words) * mix) >> 8;
        const Bytes to = __builtin_convertvector(mixed, Bytes);
        std::memcpy(out + i, &to, sizeof to);
    }
    for (; i < pixels; ++i) out[i] = Blend(a[i], b[i], static_cast<std::uint32_t>(weight));
}

}  // namespace

void WindowScaler::ScaleAcross(const Image& image, int row) {
    const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(row) * image_width_ * 4;
    std::uint32_t* packed = packed_.data();
    for (int column = 0; column < image_width_; ++column, in += 4) {
        packed[column] = static_cast<std::uint32_t>(in[0]) << packing_.red_shift |
                         static_cast<std::uint32_t>(in[1]) << packing_.green_shift |
                         static_cast<std::uint32_t>(in[2]) << packing_.blue_shift | packing_.opaque;
    }
    // A run is stored four pixels at a time, the last store running on into
    // what comes next, which overwrites it (or into the row's slack).
    std::uint32_t* out = across_.data() + static_cast<std::size_t>(row) * AcrossStride();
    for (const Segment& segment : segments_) {
        const std::uint32_t pixel = packed[segment.column];
        const Quad quad = {pixel, pixel, pixel, pixel};
        for (int done = 0; done < segment.run; done += 4) std::memcpy(out + done, &quad, sizeof quad);
        out += segment.run;
        if (segment.weight != 0) {
            *out++ = Blend(pixel, packed[segment.column + 1], static_cast<std::uint32_t>(segment.weight));
        }
    }
}

void WindowScaler::Write(const Image& image, int first, int end, std::uint32_t* pixels, int pixels_per_row) {
    if (image.width != image_width_ || image.height != image_height_ || image_width_ == 0) return;
    first = std::max(first, 0);
    end = std::min(end, image_height_);
    if (first >= end) return;
    if (!primed_) {
        // A window row can blend a row of the band with one outside it.
        for (int row = 0; row < image_height_; ++row) ScaleAcross(image, row);
        primed_ = true;
    } else {
        for (int row = first; row < end; ++row) ScaleAcross(image, row);
    }
    const int width = box_.width;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = RowTop(first); y < RowEnd(end); ++y) {
        const Tap tap = rows_[static_cast<std::size_t>(y)];
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(box_.y + y) * pixels_per_row + box_.x;
        const std::uint32_t* from = across_.data() + static_cast<std::size_t>(tap.from) * AcrossStride();
        if (tap.weight == 0) {
            std::memcpy(out, from, row_bytes);
        } else {
            BlendRows(from, across_.data() + static_cast<std::size_t>(tap.next) * AcrossStride(), tap.weight, out,
                      width);
        }
    }
}

}  // namespace platform::sdl
