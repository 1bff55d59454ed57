#include <gtest/gtest.h>

#include <vector>

#include "platform/host/sdl/window_layout.h"

namespace {

TEST(FitPicture, WholeRowsAScanLineInAFourByThreeFrame) {
    struct Case {
        int image_width;
        int area_width;
        int area_height;
        platform::PictureBox expected;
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
        const auto box = platform::FitPicture(c.image_width, c.area_width, c.area_height);
        EXPECT_EQ(box.x, c.expected.x) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.y, c.expected.y) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.width, c.expected.width) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.height, c.expected.height) << c.image_width << " in " << c.area_width << "x" << c.area_height;
        EXPECT_EQ(box.scale, c.expected.scale) << c.image_width << " in " << c.area_width << "x" << c.area_height;
    }
}

TEST(FitPicture, AnEmptyAreaGivesATinyPictureNotACrash) {
    const auto box = platform::FitPicture(720, 0, 0);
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
    platform::PictureBox box;
    box.x = 1;
    box.y = 1;
    box.width = 5;
    box.height = 4;
    std::vector<std::uint32_t> pixels(7 * 6, 0xEE);
    platform::PixelPacking packing;  // red in bits 16 to 23
    packing.opaque = 0xFF000000u;
    platform::ScaleInto(image, box, packing, pixels.data(), 7);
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
