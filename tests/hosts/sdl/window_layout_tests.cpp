#include <gtest/gtest.h>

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
