#include "platform/host/sdl/window_layout.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/simd.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform::sdl {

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

WindowSize KeepInside(WindowSize asked, int area_width, int area_height) {
    if (asked.width <= area_width && asked.height <= area_height) return asked;
    int width = area_width;
    int height = area_height;
    if (static_cast<std::int64_t>(width) * 3 > static_cast<std::int64_t>(height) * 4) {
        width = static_cast<int>(static_cast<std::int64_t>(height) * 4 / 3);
    } else {
        height = static_cast<int>(static_cast<std::int64_t>(width) * 3 / 4);
    }
    return {std::max(width, SmallestWindow.width), std::max(height, SmallestWindow.height)};
}

std::string PlacementText(const WindowPlacement& placement) {
    return "window " + std::to_string(placement.x) + " " + std::to_string(placement.y) + " " +
           std::to_string(placement.width) + " " + std::to_string(placement.height) + " " +
           (placement.fullscreen ? "fullscreen" : "windowed") + "\n";
}

namespace {

// Desktops of many screens reach far, but not this far.
constexpr int FarthestCoordinate = 1 << 20;

// A decimal number with an optional minus, then one space or the end.
bool TakeNumber(std::string_view& text, int& value) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    std::int64_t number = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        number = number * 10 + (text.front() - '0');
        if (number > FarthestCoordinate) return false;
        text.remove_prefix(1);
    }
    value = static_cast<int>(negative ? -number : number);
    if (text.empty()) return true;
    if (text.front() != ' ') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::optional<WindowPlacement> ReadPlacement(std::string_view text) {
    constexpr std::string_view Word = "window ";
    if (text.substr(0, Word.size()) != Word) return std::nullopt;
    text.remove_prefix(Word.size());
    WindowPlacement placement;
    for (int* field : {&placement.x, &placement.y, &placement.width, &placement.height}) {
        if (!TakeNumber(text, *field)) return std::nullopt;
    }
    if (text == "fullscreen\n" || text == "fullscreen") {
        placement.fullscreen = true;
    } else if (text != "windowed\n" && text != "windowed") {
        return std::nullopt;
    }
    if (placement.width < SmallestWindow.width || placement.height < SmallestWindow.height) return std::nullopt;
    return placement;
}

WindowPlacement FitPlacement(const WindowPlacement& kept, const std::vector<ScreenArea>& screens,
                             const FrameInsets& frame, bool& placed) {
    placed = false;
    WindowPlacement fitted = kept;
    if (screens.empty()) return fitted;
    const std::int64_t centre_x = static_cast<std::int64_t>(kept.x) + kept.width / 2;
    const std::int64_t centre_y = static_cast<std::int64_t>(kept.y) + kept.height / 2;
    const ScreenArea* screen = &screens.front();
    for (const ScreenArea& area : screens) {
        if (centre_x >= area.x && centre_x < static_cast<std::int64_t>(area.x) + area.width && centre_y >= area.y &&
            centre_y < static_cast<std::int64_t>(area.y) + area.height) {
            screen = &area;
            placed = true;
            break;
        }
    }
    const int room_width = screen->width - frame.left - frame.right;
    const int room_height = screen->height - frame.top - frame.bottom;
    const WindowSize size = KeepInside({kept.width, kept.height}, room_width, room_height);
    fitted.width = size.width;
    fitted.height = size.height;
    if (!placed) return fitted;
    // Frame and all inside the screen, its top left corner first.
    const int right_most = screen->x + screen->width - frame.right - fitted.width;
    const int bottom_most = screen->y + screen->height - frame.bottom - fitted.height;
    fitted.x = std::max(std::min(kept.x, right_most), screen->x + frame.left);
    fitted.y = std::max(std::min(kept.y, bottom_most), screen->y + frame.top);
    return fitted;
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
    across_.assign(static_cast<std::size_t>(image_width_ > 0 ? AcrossStride() : 0) * image_height_, 0);
    PlanRows();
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

void WindowScaler::PlanRows() {
    // Rounded up to whole vectors of four, with room for reading one on.
    const std::size_t width = static_cast<std::size_t>(image_width_);
    const std::size_t rounded = (width + 3) / 4 * 4;
    packed_.assign(rounded + 8, 0);
    source_.assign(2 * rounded + 8, 0);
    weights_.assign(4 * (rounded + 4), 0);
    picks_.clear();
    group_starts_.clear();
    plan_ = RowPlan{};
    plan_.width = image_width_;
    plan_.packing = packing_;
    plan_.segments = segments_.data();
    plan_.segment_count = segments_.size();
    plan_.packed = packed_.data();
    plan_.source = source_.data();
    plan_.weights = weights_.data();
    if (image_width_ == 0) return;
    // Each window pixel is an image pixel (at twice its column in source)
    // or that pixel's one blend with the next (just after it).
    bool fits = true;
    std::vector<std::uint32_t> at(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Tap& tap = columns_[i];
        at[i] = 2 * static_cast<std::uint32_t>(tap.from);
        if (tap.weight == 0) continue;
        std::uint16_t* weight = weights_.data() + 4 * static_cast<std::size_t>(tap.from);
        fits = fits && tap.next == tap.from + 1 && (weight[0] == 0 || weight[0] == tap.weight);
        std::fill(weight, weight + 4, static_cast<std::uint16_t>(tap.weight));
        ++at[i];
    }
    const std::size_t groups = (columns_.size() + 7) / 8;
    for (std::size_t group = 0; group < groups && fits; ++group) {
        const std::uint32_t start = at[group * 8];
        group_starts_.push_back(start);
        for (std::size_t i = group * 8; i < group * 8 + 8; ++i) {
            const std::uint32_t pick = i < at.size() ? at[i] - start : 0;
            fits = fits && pick < 8;
            picks_.push_back(pick);
        }
    }
    if (!fits) return;
    plan_.picks = picks_.data();
    plan_.group_starts = group_starts_.data();
    plan_.group_count = static_cast<int>(groups);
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
[[gnu::always_inline]] inline void BlendRowsBody(const std::uint32_t* a, const std::uint32_t* b, int weight,
                                                 std::uint32_t* out, int pixels) {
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

// One image row in the window's packing, four pixels at a time. Red is the
// first byte, so the lowest of a little-endian word.
[[gnu::always_inline]] inline void PackRow(const std::uint8_t* in, int width, PixelPacking packing,
                                           std::uint32_t* packed) {
    const int red = packing.red_shift;
    const int green = packing.green_shift;
    const int blue = packing.blue_shift;
    const std::uint32_t opaque = packing.opaque;
    const auto place = [&](auto pixels) {
        return (pixels & 0xFFu) << red | ((pixels >> 8) & 0xFFu) << green | ((pixels >> 16) & 0xFFu) << blue | opaque;
    };
    int column = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; column + 4 <= width; column += 4) {
            Quad pixels;
            std::memcpy(&pixels, in + static_cast<std::size_t>(column) * 4, sizeof pixels);
            const Quad placed = place(pixels);
            std::memcpy(packed + column, &placed, sizeof placed);
        }
    }
    for (; column < width; ++column) {
        const std::uint8_t* p = in + static_cast<std::size_t>(column) * 4;
        packed[column] = place(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16);
    }
}

// The row scaled across by its segments: a run is stored four pixels at a
// time, the last store running on into what comes next, which overwrites it
// (or into the row's slack).
[[gnu::always_inline]] inline void SpreadRow(const WindowScaler::RowPlan& plan, std::uint32_t* out) {
    const std::uint32_t* packed = plan.packed;
    for (std::size_t s = 0; s < plan.segment_count; ++s) {
        const WindowScaler::Segment segment = plan.segments[s];
        const std::uint32_t pixel = packed[segment.column];
        const Quad quad = {pixel, pixel, pixel, pixel};
        // At least one store, even for a run of none: what it runs on into
        // is written next.
        int done = 0;
        do {
            std::memcpy(out + done, &quad, sizeof quad);
            done += 4;
        } while (done < segment.run);
        out += segment.run;
        if (segment.weight != 0) {
            *out++ = Blend(pixel, packed[segment.column + 1], static_cast<std::uint32_t>(segment.weight));
        }
    }
}

// Each of the two, as any x86-64 can run it and with AVX2's wider vectors;
// which one a scaler uses is chosen when it is made, by the path the program
// takes (what the processor has, or what MOVARIX_SIMD asked for).
void BlendRowsPlain(const std::uint32_t* a, const std::uint32_t* b, int weight, std::uint32_t* out, int pixels) {
    BlendRowsBody(a, b, weight, out, pixels);
}

void ScaleRowPlain(const std::uint8_t* in, const WindowScaler::RowPlan& plan, std::uint32_t* out) {
    PackRow(in, plan.width, plan.packing, plan.packed);
    SpreadRow(plan, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void BlendRowsAvx2(const std::uint32_t* a, const std::uint32_t* b, int weight,
                                           std::uint32_t* out, int pixels) {
    BlendRowsBody(a, b, weight, out, pixels);
}

// With AVX2, where every eight window pixels show at most eight of the row's
// pixels and their blends: each image pixel followed by its blend with the
// next, then each eight window pixels picked out of those with one permute.
[[gnu::target("avx2")]] void ScaleRowAvx2(const std::uint8_t* in, const WindowScaler::RowPlan& plan,
                                          std::uint32_t* out) {
    PackRow(in, plan.width, plan.packing, plan.packed);
    if (plan.group_count == 0) {
        SpreadRow(plan, out);
        return;
    }
    const std::uint32_t* packed = plan.packed;
    std::uint32_t* source = plan.source;
    for (int column = 0; column < plan.width; column += 4) {
        Quad pixels;
        Quad next;
        Words weights;
        std::memcpy(&pixels, packed + column, sizeof pixels);
        std::memcpy(&next, packed + column + 1, sizeof next);
        std::memcpy(&weights, plan.weights + static_cast<std::size_t>(column) * 4, sizeof weights);
        const Words mixed = (__builtin_convertvector(__builtin_bit_cast(Bytes, pixels), Words) * (256 - weights) +
                             __builtin_convertvector(__builtin_bit_cast(Bytes, next), Words) * weights) >>
                            8;
        const Bytes mixed_bytes = __builtin_convertvector(mixed, Bytes);
        const Quad blends = __builtin_bit_cast(Quad, mixed_bytes);
        const Quad low = __builtin_shufflevector(pixels, blends, 0, 4, 1, 5);
        const Quad high = __builtin_shufflevector(pixels, blends, 2, 6, 3, 7);
        std::memcpy(source + 2 * column, &low, sizeof low);
        std::memcpy(source + 2 * column + 4, &high, sizeof high);
    }
    for (int group = 0; group < plan.group_count; ++group) {
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + plan.group_starts[group]));
        const __m256i picks =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.picks + static_cast<std::size_t>(group) * 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(group) * 8),
                            _mm256_permutevar8x32_epi32(from, picks));
    }
}
#endif

}  // namespace

void WindowScaler::ChooseVectors(Vectors vectors) {
    blend_rows_ = BlendRowsPlain;
    scale_row_ = ScaleRowPlain;
#if defined(__x86_64__) && defined(__GNUC__)
    if (vectors == Vectors::Widest && platform::ActiveSimdPath() >= platform::SimdPath::Avx2) {
        blend_rows_ = BlendRowsAvx2;
        scale_row_ = ScaleRowAvx2;
    }
#else
    (void)vectors;
#endif
}

void WindowScaler::ScaleAcross(const Image& image, int row) {
    const std::uint8_t* in = image.rgba.data() + static_cast<std::size_t>(row) * image_width_ * 4;
    scale_row_(in, plan_, across_.data() + static_cast<std::size_t>(row) * AcrossStride());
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
            blend_rows_(from, across_.data() + static_cast<std::size_t>(tap.next) * AcrossStride(), tap.weight, out,
                        width);
        }
    }
}

}  // namespace platform::sdl
