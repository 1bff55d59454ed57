#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/sdl/window_layout.h"

namespace {

TEST(FitPicture, WholeRowsAScanLineInAFourByThreeFrame) {
    struct Case {
        int image_width;
        int area_width;
        int area_height;
        platform::sdl::PictureBox expected;
    };
    const Case cases[] = {
        // The text screen at twice and three times; once is one pixel a dot.
        {720, 1067, 800, {0, 0, 1067, 800, 2}},
        {720, 1920, 1080, {426, 140, 1067, 800, 2}},
        {720, 2560, 1440, {480, 120, 1600, 1200, 3}},
        {720, 720, 400, {0, 0, 720, 400, 1}},
        {720, 1066, 800, {173, 200, 720, 400, 1}},  // one pixel short of twice
        // Mode 13h: its 200 lines doubled, then scaled like the others.
        {320, 1067, 800, {0, 0, 1067, 800, 2}},
        {320, 720, 400, {93, 0, 533, 400, 1}},
        {320, 1280, 1024, {106, 112, 1067, 800, 2}},
        // Too small for one row a line: shrunk to fit, still centred.
        {720, 360, 400, {0, 100, 360, 200, 0}},
        {320, 1000, 200, {367, 0, 266, 200, 0}},
    };
    for (const auto& c : cases) {
        const auto box = platform::sdl::FitPicture(c.image_width, c.area_width, c.area_height);
        EXPECT_EQ(box.x, c.expected.x) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.y, c.expected.y) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.width, c.expected.width) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.height, c.expected.height) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.scale, c.expected.scale) << c.image_width << " in " << c.area_width << "x" << c.area_height;
    }
}

TEST(FitPicture, AnEmptyAreaGivesATinyPictureNotACrash) {
    const auto box = platform::sdl::FitPicture(720, 0, 0);
    EXPECT_GE(box.width, 1);
    EXPECT_GE(box.height, 1);
}

}  // namespace

namespace {

// Each window pixel shows the image pixel under its centre; rows that show
// the same scan line are alike; what lies around the box stays as it was.
TEST(ScaleInto, NearestPixelUnderEachCentreAndNothingOutside) {
    platform::Image image;
    image.width = 3;
    image.height = 2;
    image.rgba = {1, 0, 0, 255, 2, 0, 0, 255, 3, 0, 0, 255, 4, 0, 0, 255, 5, 0, 0, 255, 6, 0, 0, 255};
    platform::sdl::PictureBox box;
    box.x = 1;
    box.y = 1;
    box.width = 5;
    box.height = 4;
    std::vector<std::uint32_t> pixels(7 * 6, 0xEE);
    platform::sdl::PixelPacking packing;  // red in bits 16 to 23
    packing.opaque = 0xFF000000u;
    platform::sdl::ScaleInto(image, box, packing, pixels.data(), 7);
    const int expected[6][7] = {
        {0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 2, 3, 3, 0}, {0, 1, 1, 2, 3, 3, 0},
        {0, 4, 4, 5, 6, 6, 0}, {0, 4, 4, 5, 6, 6, 0}, {0, 0, 0, 0, 0, 0, 0},
    };
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 7; ++x) {
            const std::uint32_t want =
                expected[y][x] ? 0xFF000000u | static_cast<std::uint32_t>(expected[y][x]) << 16 : 0xEE;
            EXPECT_EQ(pixels[y * 7 + x], want) << x << "," << y;
        }
    }
}

}  // namespace

namespace {

// An image whose every pixel differs from its neighbours: red and green
// the column, blue the row, so a pixel tells where it came from.
platform::Image NumberedImage(int width, int height, int blue_offset = 0) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y + blue_offset);
            p[3] = 255;
        }
    }
    return image;
}

std::uint32_t Packed(const platform::Image& image, int x, int y) {
    const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return 0xFF000000u | static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

constexpr std::uint32_t Untouched = 0x00ABCDEF;

// The window sizes a user meets: the picture at one, two and three rows a
// scan line, centred in a larger window, and shrunk below one row a line.
TEST(WindowScaler, EveryWindowPixelShowsTheImagePixelUnderItsCentre) {
    struct Case {
        int image_width;
        int image_height;
        int area_width;
        int area_height;
    };
    const Case cases[] = {
        {320, 200, 1067, 800}, {320, 200, 1280, 1024}, {720, 400, 1067, 800}, {720, 400, 1920, 1200},
        {720, 400, 720, 400},  {320, 200, 720, 400},   {720, 400, 500, 300},  {320, 200, 300, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.image_width) + " in " + std::to_string(c.area_width) + "x" +
                     std::to_string(c.area_height));
        const platform::Image image = NumberedImage(c.image_width, c.image_height);
        const platform::sdl::PictureBox box = platform::sdl::FitPicture(c.image_width, c.area_width, c.area_height);
        const int pitch = c.area_width + 3;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * c.area_height, Untouched);
        platform::sdl::PixelPacking packing;
        packing.opaque = 0xFF000000u;
        platform::sdl::WindowScaler scaler;
        scaler.Arrange(image.width, image.height, box, packing);
        scaler.Write(image, 0, image.height, pixels.data(), pitch);
        int wrong = 0;
        for (int y = 0; y < c.area_height; ++y) {
            for (int x = 0; x < pitch; ++x) {
                const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
                std::uint32_t want = Untouched;
                if (inside) {
                    const int column = (2 * (x - box.x) + 1) * image.width / (2 * box.width);
                    const int row = (2 * (y - box.y) + 1) * image.height / (2 * box.height);
                    want = Packed(image, column, row);
                }
                if (pixels[static_cast<std::size_t>(y) * pitch + x] != want && wrong++ == 0) {
                    ADD_FAILURE() << "window pixel " << x << "," << y << " is wrong";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A frame that changes a band of rows: writing just that band leaves the
// window as scaling the whole new picture would, and touches only the
// window rows that the band's scan lines cover.
TEST(WindowScaler, WritingTheChangedRowsGivesTheWholeNewPicture) {
    const platform::sdl::PictureBox box = platform::sdl::FitPicture(320, 1067, 800);
    platform::sdl::PixelPacking packing;
    packing.opaque = 0xFF000000u;
    const platform::Image before = NumberedImage(320, 200);
    platform::Image after = before;
    const platform::Image changed = NumberedImage(320, 200, 100);
    const int first = 37;
    const int end = 121;
    std::copy(changed.rgba.begin() + first * 320 * 4, changed.rgba.begin() + end * 320 * 4,
              after.rgba.begin() + first * 320 * 4);

    platform::sdl::WindowScaler scaler;
    scaler.Arrange(320, 200, box, packing);
    std::vector<std::uint32_t> window(1067 * 800, Untouched);
    scaler.Write(before, 0, 200, window.data(), 1067);
    std::vector<std::uint32_t> marked = window;
    for (std::uint32_t& pixel : marked) pixel ^= 1;  // so a row left alone shows
    scaler.Write(after, first, end, marked.data(), 1067);
    std::vector<std::uint32_t> whole(1067 * 800, Untouched);
    scaler.Write(after, 0, 200, whole.data(), 1067);

    EXPECT_EQ(scaler.RowTop(first), first * 4);
    EXPECT_EQ(scaler.RowTop(end), end * 4);
    for (int y = 0; y < 800; ++y) {
        const bool in_band = y >= scaler.RowTop(first) && y < scaler.RowTop(end);
        for (int x = 0; x < 1067; x += 97) {
            const std::uint32_t got = marked[static_cast<std::size_t>(y) * 1067 + x];
            const std::uint32_t want = whole[static_cast<std::size_t>(y) * 1067 + x];
            ASSERT_EQ(got, in_band ? want : want ^ 1) << x << "," << y;
        }
    }
}

// Fewer window rows than image rows: some scan lines have no row of their
// own, and writing them writes nothing.
TEST(WindowScaler, AShrunkBoxGivesSomeScanLinesNoRow) {
    platform::sdl::PictureBox box;
    box.width = 160;
    box.height = 100;
    platform::sdl::WindowScaler scaler;
    scaler.Arrange(320, 200, box, {});
    int empty = 0;
    for (int row = 0; row < 200; ++row) {
        EXPECT_LE(scaler.RowTop(row), scaler.RowTop(row + 1));
        if (scaler.RowTop(row) == scaler.RowTop(row + 1)) ++empty;
    }
    EXPECT_EQ(empty, 100);
    EXPECT_EQ(scaler.RowTop(200), 100);
    const platform::Image image = NumberedImage(320, 200);
    std::vector<std::uint32_t> window(160 * 100, Untouched);
    scaler.Write(image, 0, 1, window.data(), 160);  // row 0 falls between window rows
    EXPECT_EQ(std::count(window.begin(), window.end(), Untouched), 160 * 100);
}

}  // namespace
