// The sixel writer's output decoded back to pixels on a screen that keeps
// its images, and compared with the frame scaled to the box, nearest pixel,
// in the DAC's own colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/host/terminal/sixel_writer.h"
#include "sixel_screen.h"

namespace {

using movarix_test::SixelImage;
using movarix_test::SixelScreen;
using platform::terminal::PictureBox;
using platform::terminal::SixelWriter;

struct Frame {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200);
    std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(768);
};

// Colour numbers that tell where they are; a DAC where every level from 0
// to 63 is used by some entry.
Frame Numbered() {
    Frame frame;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) frame.pixels[y * 320 + x] = static_cast<std::uint8_t>(x / 3 + y * 7);
    }
    for (int i = 0; i < 768; ++i) frame.dac[i] = static_cast<std::uint8_t>((i * 5) % 64);
    return frame;
}

// All 256 colours in every band of six rows, none in long runs.
Frame Noise() {
    Frame frame = Numbered();
    std::mt19937 random(7);
    for (std::uint8_t& pixel : frame.pixels) pixel = static_cast<std::uint8_t>(random());
    return frame;
}

// Every pixel of the box shows the frame's pixel that nearest-pixel scaling
// puts there, in the DAC's colour on the scale of 0 to 100.
void ExpectShows(const SixelScreen& screen, const Frame& frame, const PictureBox& box) {
    const int width = box.columns * screen.cell_width;
    const int height = box.rows * screen.cell_height;
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y) {
        for (int x = 0; x < width && wrong < 5; ++x) {
            const int colour = frame.pixels[(y * 200 / height) * 320 + x * 320 / width];
            const auto& got = screen.At(box.left * screen.cell_width + x, box.top * screen.cell_height + y);
            for (int k = 0; k < 3; ++k) {
                const int want = static_cast<int>(std::lround(frame.dac[colour * 3 + k] * 100.0 / 63.0));
                if (got[k] == want) continue;
                ADD_FAILURE() << "pixel " << x << "," << y << " component " << k << ": " << got[k] << ", want " << want;
                ++wrong;
                break;
            }
        }
    }
}

TEST(SixelWriter, ThePictureFillsTheBoxsCellsExactlyInTheFramesColours) {
    struct Case {
        const char* what;
        PictureBox box;
        int cell_width;
        int cell_height;
        bool noise;
    };
    const Case cases[] = {
        {"80x28 of 6x13 cells: cells not a whole number of sixel bands", {0, 0, 80, 27}, 6, 13, false},
        {"160x50 of 6x13 cells, centred", {9, 0, 142, 49}, 6, 13, false},
        {"cells of 12 rows, whole bands", {2, 1, 40, 15}, 8, 12, false},
        {"smaller than the frame: columns and rows dropped", {3, 2, 20, 7}, 8, 16, false},
        {"one pixel a cell", {0, 0, 5, 3}, 1, 1, false},
        {"noise: all 256 colours in every band", {4, 2, 72, 27}, 7, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Frame frame = c.noise ? Noise() : Numbered();
        SixelWriter writer;
        std::string out;
        writer.Draw(frame.pixels.data(), frame.dac.data(), c.box, c.cell_width, c.cell_height, out);
        SixelScreen screen(c.box.left + c.box.columns + 1, c.box.top + c.box.rows + 1, c.cell_width, c.cell_height);
        const std::vector<SixelImage> images = screen.Feed(out);
        ASSERT_EQ(images.size(), 1u);
        const SixelImage& image = images[0];
        EXPECT_EQ(image.row, c.box.top);
        EXPECT_EQ(image.column, c.box.left);
        // A whole number of cells, every pixel set: nothing of the cells'
        // background shows under or beside the picture.
        EXPECT_EQ(image.declared_width, c.box.columns * c.cell_width);
        EXPECT_EQ(image.declared_height, c.box.rows * c.cell_height);
        EXPECT_EQ(image.width, image.declared_width);
        EXPECT_EQ(image.height, image.declared_height);
        EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), -1), 0) << "pixels left unset";
        ExpectShows(screen, frame, c.box);
    }
}

constexpr PictureBox Box{4, 0, 72, 27};
constexpr int CellWidth = 6;
constexpr int CellHeight = 13;

// Several frames on one terminal: after each the screen shows the frame,
// whatever was sent.
struct SixelWriterRun : ::testing::Test {
    SixelWriter writer;
    SixelScreen screen{80, 28, CellWidth, CellHeight};

    std::vector<SixelImage> Show(const Frame& frame, const PictureBox& box = Box) {
        std::string out;
        writer.Draw(frame.pixels.data(), frame.dac.data(), box, CellWidth, CellHeight, out);
        std::vector<SixelImage> images = screen.Feed(out);
        ExpectShows(screen, frame, box);
        return images;
    }
};

TEST_F(SixelWriterRun, OnlyTheRowsOfCellsThatChangedGoAgain) {
    Frame frame = Numbered();
    ASSERT_EQ(Show(frame).size(), 1u);
    EXPECT_TRUE(Show(frame).empty()) << "the same frame again sends nothing";

    // Rows 60 to 69 of the frame change: the rows of cells that show them,
    // alone, at their own place.
    for (int y = 60; y < 70; ++y) frame.pixels[y * 320 + 100] ^= 0x55;
    auto images = Show(frame);
    ASSERT_EQ(images.size(), 1u);
    const int height = Box.rows * CellHeight;
    const int first_cell = 60 * height / 200 / CellHeight;
    const int last_cell = (70 * height / 200) / CellHeight;
    EXPECT_EQ(writer.band_first(), first_cell);
    EXPECT_LE(writer.band_end(), last_cell + 1);
    EXPECT_EQ(images[0].row, Box.top + writer.band_first());
    EXPECT_EQ(images[0].column, Box.left);
    EXPECT_EQ(images[0].declared_height, (writer.band_end() - writer.band_first()) * CellHeight);
    EXPECT_EQ(images[0].height, images[0].declared_height);
    EXPECT_EQ(images[0].width, Box.columns * CellWidth);
    EXPECT_TRUE(Show(frame).empty()) << "what the band sent is taken as shown";

    // Two changes far apart: one band over both.
    frame.pixels[5 * 320 + 3] ^= 1;
    frame.pixels[199 * 320 + 300] ^= 1;
    images = Show(frame);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(writer.band_first(), 0);
    EXPECT_EQ(writer.band_end(), Box.rows);
    EXPECT_TRUE(Show(frame).empty());

    // The last row alone: the band ends on the box's last row of cells.
    frame.pixels[199 * 320] ^= 1;
    images = Show(frame);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(writer.band_first(), Box.rows - 1);
    EXPECT_EQ(images[0].row, Box.top + Box.rows - 1);
}

TEST_F(SixelWriterRun, APaletteChangeANewBoxOrAClearedScreenSendTheWhole) {
    Frame frame = Numbered();
    Show(frame);

    // One DAC entry: the same colour numbers look different everywhere.
    frame.dac[3 * 40] ^= 0x3F;
    auto images = Show(frame);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].height, Box.rows * CellHeight);

    // The terminal was resized: the new box whole, scaled for it.
    const PictureBox smaller{1, 1, 40, 15};
    screen = SixelScreen(80, 28, CellWidth, CellHeight);
    images = Show(frame, smaller);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].row, 1);
    EXPECT_EQ(images[0].height, smaller.rows * CellHeight);

    // A text screen cleared it: the picture whole again, though unchanged.
    writer.Forget();
    screen = SixelScreen(80, 28, CellWidth, CellHeight);
    images = Show(frame, smaller);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].height, smaller.rows * CellHeight);
}

TEST(SixelWriter, NothingToDrawWritesNothing) {
    const Frame frame = Numbered();
    SixelWriter writer;
    std::string out;
    writer.Draw(frame.pixels.data(), frame.dac.data(), {0, 0, 0, 0}, 6, 13, out);
    writer.Draw(frame.pixels.data(), frame.dac.data(), Box, 0, 13, out);
    writer.Draw(nullptr, frame.dac.data(), Box, 6, 13, out);
    EXPECT_EQ(out, "");
}

}  // namespace
