#pragma once
// Where the picture goes in the window, and how it is scaled there. The VGA
// scans 400 lines in every mode the program uses (mode 13h doubles each of
// its 200), and a monitor shows them 4:3, centred on black.
//
// Two ways to fill the window:
// - Sharp (the default): the 4:3 frame as tall as the window allows. Each
//   axis is scaled by nearest pixel to the next whole multiple of the image
//   and then down to the frame linearly, so every image pixel keeps a crisp
//   block of its own colour, and only the one window pixel where two image
//   pixels meet blends them. At a whole multiple that is nearest pixel.
// - Integer: each scan line gets the same whole number of rows, the largest
//   that fits; the width follows the 4:3 frame, never less than one pixel a
//   dot, each window pixel showing the image pixel under its centre.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/render.h"

namespace platform::sdl {

constexpr int ScanLines = 400;

// MOVARIX_SCALE chooses one: sharp, the default, or integer.
enum class Scaling { Integer, Sharp };

struct PictureBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 0;  // whole rows per scan line, or 0 when the rows are not a whole multiple
};

// The frame at a whole scale, for an image this many pixels wide.
int FrameWidth(int image_width, int scale);

// The picture in an area of so many pixels, centred.
PictureBox FitPicture(int image_width, int area_width, int area_height, Scaling scaling = Scaling::Integer);

// The size a new window takes on a screen (its usable area less room for
// the frame and title bar): the largest whole multiple of two rows a scan
// line or more that fits, else the largest 4:3 frame that does, and never
// below the smallest window.
struct WindowSize {
    int width = 0;
    int height = 0;
};
constexpr WindowSize SmallestWindow{640, 480};
WindowSize FirstWindowSize(int usable_width, int usable_height);

// An area of the desktop (a screen's usable bounds), and the frame a window
// manager puts around a window's own pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct FrameInsets {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// A size asked of the window (a resize) kept inside an area: as asked when
// it fits, else the largest 4:3 frame the area holds, never below the
// smallest window.
WindowSize KeepInside(WindowSize asked, int area_width, int area_height);

// The window's size and place (its own pixels, without the frame) and
// whether it was fullscreen, as kept from one run to the next.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool operator==(const WindowPlacement&) const = default;
};
// One line: "window X Y WIDTH HEIGHT windowed|fullscreen".
std::string PlacementText(const WindowPlacement& placement);
// Only what PlacementText writes, with a size of at least the smallest
// window and numbers a screen can have; anything else is no placement.
std::optional<WindowPlacement> ReadPlacement(std::string_view text);
// A kept placement on the screens there are now. On the screen that holds
// its centre the window keeps its place and size as far as the screen's
// usable area lets it, frame and all; with its centre off every screen, it
// has no place (placed is false) and its size is kept inside the first.
WindowPlacement FitPlacement(const WindowPlacement& kept, const std::vector<ScreenArea>& screens,
                             const FrameInsets& frame, bool& placed);

// How big the picture is scaled by nearest pixel before its linear
// downscale, along one axis: the image's size times the next whole factor.
int SharpIntermediate(int image_size, int box_size);

}  // namespace platform::sdl

namespace platform::sdl {

// How a 32-bit pixel of the window holds red, green and blue.
struct PixelPacking {
    int red_shift = 16;
    int green_shift = 8;
    int blue_shift = 0;
    std::uint32_t opaque = 0;  // the alpha bits, all set
};

// Scales a rendered image into the box of a window's 32-bit pixels. The
// rows of the box are written; what lies around it is left alone.
void ScaleInto(const Image& image, const PictureBox& box, PixelPacking packing, std::uint32_t* pixels,
               int pixels_per_row, Scaling scaling = Scaling::Integer);

// ScaleInto for one box kept from frame to frame: which image pixels each
// window pixel shows, and how much of each, is worked out once, and a frame
// writes only the window rows that show image rows that changed. Each image
// row is scaled across once into a row kept here, and the window rows are
// copied from those, or blended from two where two image rows meet.
//
// Writing the window's memory is most of the cost of a frame: the display
// server reads it after every frame, so the window's rows are written once
// each, in whole rows, from rows already scaled.
class WindowScaler {
public:
    WindowScaler() { ChooseVectors(Vectors::Widest); }

    // For images of this size in this box; a size the box cannot hold (no
    // box, no image) makes Write do nothing.
    void Arrange(int image_width, int image_height, const PictureBox& box, PixelPacking packing,
                 Scaling scaling = Scaling::Integer);

    // Writes the window rows that show image rows [first, end).
    void Write(const Image& image, int first, int end, std::uint32_t* pixels, int pixels_per_row);

    // The window rows, from the top of the box, that show anything of image
    // rows [first, end): from RowTop(first) to before RowEnd(end).
    int RowTop(int image_row) const { return row_tops_[static_cast<std::size_t>(image_row)]; }
    int RowEnd(int image_end) const { return row_ends_[static_cast<std::size_t>(image_end)]; }

    int image_width() const { return image_width_; }
    int image_height() const { return image_height_; }
    const PictureBox& box() const { return box_; }
    Scaling scaling() const { return scaling_; }

    // One window pixel along an axis: the image pixel it shows, and the
    // next one blended in by weight / 256 (0 when it shows one alone).
    struct Tap {
        int from = 0;
        int next = 0;
        int weight = 0;
    };

    // A run of window columns of one image column, then, with a weight, one
    // that blends it with the next.
    struct Segment {
        int column = 0;
        int run = 0;
        int weight = 0;
    };

    // What scaling a row across needs, kept from Arrange to Arrange: its
    // segments, and where the processor can pick each eight window pixels
    // out of eight of the row's pixels and their blends, which eight and how.
    struct RowPlan {
        int width = 0;
        PixelPacking packing;
        const Segment* segments = nullptr;
        std::size_t segment_count = 0;
        std::uint32_t* packed = nullptr;              // the row in the window's packing
        std::uint32_t* source = nullptr;              // each pixel, then its blend with the next
        const std::uint16_t* weights = nullptr;       // that blend's weight, for each byte of a pixel
        const std::uint32_t* picks = nullptr;         // for each window pixel, which of its group's eight
        const std::uint32_t* group_starts = nullptr;  // where the eight of each group start in source
        int group_count = 0;                          // 0 when the eight do not always do
    };

    // The widest vectors of the program's vector path (the default: what the
    // processor has, or what MOVARIX_SIMD asked for), or only those every
    // x86-64 has; the picture is the same to the bit either way.
    enum class Vectors { Plain, Widest };
    void ChooseVectors(Vectors vectors);

private:
    void ScaleAcross(const Image& image, int row);
    // A row of across_: the box's width and room for a store running on,
    // eight pixels.
    std::size_t AcrossStride() const { return static_cast<std::size_t>(box_.width) + 8; }
    void PlanRows();

    int image_width_ = 0;
    int image_height_ = 0;
    PictureBox box_;
    PixelPacking packing_;
    Scaling scaling_ = Scaling::Integer;
    std::vector<Tap> columns_;           // box width entries
    std::vector<Tap> rows_;              // box height entries
    std::vector<Segment> segments_;      // the columns, from the left
    std::vector<int> row_tops_;          // image_height + 1 entries
    std::vector<int> row_ends_;          // image_height + 1 entries
    std::vector<std::uint32_t> packed_;  // one image row in the window's packing
    std::vector<std::uint32_t> source_;
    std::vector<std::uint16_t> weights_;
    std::vector<std::uint32_t> picks_;
    std::vector<std::uint32_t> group_starts_;
    RowPlan plan_;
    std::vector<std::uint32_t> across_;  // every image row scaled across the box
    bool primed_ = false;                // every row of across_ is up to date
    using BlendRowsFunction = void (*)(const std::uint32_t*, const std::uint32_t*, int, std::uint32_t*, int);
    using ScaleRowFunction = void (*)(const std::uint8_t*, const RowPlan&, std::uint32_t*);
    BlendRowsFunction blend_rows_ = nullptr;
    ScaleRowFunction scale_row_ = nullptr;
};

// The taps of an axis of `image_size` image pixels shown in `box_size`
// window pixels.
std::vector<WindowScaler::Tap> AxisTaps(int image_size, int box_size, Scaling scaling);

}  // namespace platform::sdl
