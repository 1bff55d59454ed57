/*
 * Checks the renderer by exact pixels and the shown-screen tracker by what it reports between
 * calls. The tests build a small text page or graphics memory, point a VideoState at it, then call
 * Render and read colours back, or call Present repeatedly and ask which lines changed. The
 * VideoState holds pointers, so a write to the buffers counts at the next call without further
 * setup. Blink is passed in as a phase or a time, so no test waits on a clock.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/render/render.h"
#include "platform/shared/vga_tables.h"

namespace {

using platform::Image;
using platform::RenderPhase;
using platform::VideoState;

// A text screen of 25 rows of 16-line cells, blank in attribute 07h, with
// glyph 01h the eight dots of its top line set and glyph C4h the same.
class TextScreen : public ::testing::Test {
protected:
    TextScreen() {
        for (std::size_t at = 0; at < page_.size(); at += 2) {
            page_[at] = ' ';
            page_[at + 1] = 0x07;
        }
        // A glyph takes 32 bytes whatever the cell height, so code * 32 is its top line. 81h sets
        // only the first and last of the eight dots, which lets a test tell a repeated eighth dot
        // from background.
        for (int code : {0x01, 0xC4, 0xDF, 0xE0}) font_[static_cast<std::size_t>(code) * 32] = 0x81;
        video_.mode = platform::ModeText80x25;
        video_.rows = 25;
        video_.char_height = 16;
        video_.text_page = page_.data();
        video_.font = font_.data();
        video_.cursor_start = 0x20;  // hidden
    }
    // A cell is two bytes, character then attribute: column 3 of row 7 starts at (7 * 80 + 3) * 2
    // = 1126. Nothing checks the bounds.
    void Put(int column, int row, std::uint8_t code, std::uint8_t attribute) {
        page_[(row * 80 + column) * 2] = code;
        page_[(row * 80 + column) * 2 + 1] = attribute;
    }
    // The colour index of the text palette at a pixel, or -1 if none matches.
    int ColourAt(const Image& image, int x, int y) {
        const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
        for (int i = 0; i < 16; ++i) {
            // The palette is widened the way the picture is expected to be, and a pixel that is
            // not fully opaque matches nothing.
            if (p[0] == platform::DacToEightBit(platform::TextPalette[i][0]) &&
                p[1] == platform::DacToEightBit(platform::TextPalette[i][1]) &&
                p[2] == platform::DacToEightBit(platform::TextPalette[i][2]) && p[3] == 255) {
                return i;
            }
        }
        return -1;
    }
    std::array<std::uint8_t, platform::TextPageBytes> page_{};
    std::array<std::uint8_t, 256 * 32> font_{};
    VideoState video_;
};

TEST_F(TextScreen, NinthDotRepeatsTheEighthOnlyForLineDrawingCodes) {
    struct Case {
        std::uint8_t code;
        int ninth;  // colour of the ninth dot of the top line
    };
    // Attribute 1Eh is colour 14 on colour 1. DFh and E0h stand on either side of the point where
    // repeating stops.
    const Case cases[] = {{0x01, 1}, {0xC4, 14}, {0xDF, 14}, {0xE0, 1}};
    int column = 0;
    for (const auto& c : cases) Put(column++, 0, c.code, 0x1E);
    Image image;
    platform::Render(video_, image);
    // These assertions end the test on a wrong size, before ColourAt could read outside the image.
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    column = 0;
    for (const auto& c : cases) {
        const int x = column++ * 9;
        EXPECT_EQ(ColourAt(image, x, 0), 14) << int(c.code);
        EXPECT_EQ(ColourAt(image, x + 1, 0), 1) << int(c.code);
        EXPECT_EQ(ColourAt(image, x + 7, 0), 14) << int(c.code);
        EXPECT_EQ(ColourAt(image, x + 8, 0), c.ninth) << int(c.code);
        // The second glyph line is empty, so even a line drawing code has nothing to repeat there.
        EXPECT_EQ(ColourAt(image, x + 8, 1), 1) << int(c.code);
    }
}

TEST_F(TextScreen, TwentyEightRowsOfFourteenLinesLeaveTheBottomBlack) {
    video_.rows = 28;
    video_.char_height = 14;
    for (int column = 0; column < 80; ++column) Put(column, 27, ' ', 0x70);
    Image image;
    platform::Render(video_, image);
    EXPECT_EQ(ColourAt(image, 0, 27 * 14), 7);
    EXPECT_EQ(ColourAt(image, 719, 28 * 14 - 1), 7);
    EXPECT_EQ(ColourAt(image, 0, 28 * 14), 0);
    EXPECT_EQ(ColourAt(image, 719, 399), 0);
}

TEST_F(TextScreen, CursorLinesScaleFromEightLineCellsAndBlink) {
    video_.cursor_start = 4;
    video_.cursor_end = 5;
    video_.cursor_column = 2;
    video_.cursor_row = 2;
    Image on;
    // The first flag of a phase shows the cursor, the second the foreground of blinking
    // characters.
    platform::Render(video_, on, {true, true});
    // Lines 4 and 5 of an 8-line cell are 8 to 11 of a 16-line one, across all nine dots.
    for (int line = 0; line < 16; ++line) {
        const int expected = line >= 8 && line <= 11 ? 7 : 0;
        EXPECT_EQ(ColourAt(on, 2 * 9, 2 * 16 + line), expected) << line;
        EXPECT_EQ(ColourAt(on, 2 * 9 + 8, 2 * 16 + line), expected) << line;
    }
    Image off;
    platform::Render(video_, off, {false, true});
    EXPECT_EQ(ColourAt(off, 2 * 9, 2 * 16 + 9), 0);

    // VisiblePhase turns on a flag that cannot alter the picture, so equal phases mean equal
    // pictures. The cursor is on screen and keeps its false; no cell blinks, so the other becomes
    // true.
    EXPECT_EQ(platform::VisiblePhase(video_, {false, false}), (RenderPhase{false, true}));
    // Bit 20h hides the cursor whatever start line goes with it.
    video_.cursor_start = 0x24;
    EXPECT_EQ(platform::VisiblePhase(video_, {false, false}), (RenderPhase{true, true}));
    video_.cursor_start = 4;
    video_.cursor_row = 25;  // below the screen
    EXPECT_EQ(platform::VisiblePhase(video_, {false, false}), (RenderPhase{true, true}));
}

TEST_F(TextScreen, AttributeBitSevenBlinksTheForegroundOverEightBackgrounds) {
    Put(0, 0, 0x01, 0xCE);  // blinking yellow on red
    Image on;
    platform::Render(video_, on, {true, true});
    EXPECT_EQ(ColourAt(on, 0, 0), 14);
    EXPECT_EQ(ColourAt(on, 1, 0), 4);
    Image off;
    platform::Render(video_, off, {true, false});
    // In the off phase the glyph's dots take the background, colour 4.
    EXPECT_EQ(ColourAt(off, 0, 0), 4);
    EXPECT_EQ(platform::VisiblePhase(video_, {true, false}), (RenderPhase{true, false}));
}

// What a host holds of what was shown: its own copy, the lines that changed
// since, and when the blink next needs it.
TEST_F(TextScreen, TheShownScreenKeepsACopyAndSaysWhichRowsChanged) {
    platform::ShownScreen shown;
    shown.Present(video_, 0);
    for (int row = 0; row < 25; ++row) EXPECT_TRUE(shown.LineChanged(row)) << "first screen, row " << row;
    Put(3, 7, 'X', 0x1F);
    shown.Present(video_, 0);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(shown.LineChanged(row), row == 7) << "row " << row;
    // The program goes on writing; the copy stays as presented.
    Put(4, 9, 'Y', 0x1F);
    EXPECT_EQ(shown.Video().text_page[(9 * 80 + 4) * 2], ' ');
    EXPECT_EQ(shown.Video().text_page[(7 * 80 + 3) * 2], 'X');
    shown.Present(video_, 0);
    EXPECT_TRUE(shown.LineChanged(9));
    // Glyph 65 is not on the page, yet a changed font still marks all rows.
    font_[65 * 32] ^= 0xFF;
    shown.Present(video_, 0);
    for (int row = 0; row < 25; ++row) EXPECT_TRUE(shown.LineChanged(row)) << "new font, row " << row;
}

TEST_F(TextScreen, TheShownScreenWakesForTheBlinkOnlyWhereThePictureBlinks) {
    constexpr std::int64_t Frame = platform::RetracePeriodNs;
    platform::ShownScreen shown;
    shown.Present(video_, 0);
    EXPECT_FALSE(shown.BlinkMatters());
    EXPECT_EQ(shown.WakeBy(1000 * Frame, 3 * Frame), 1000 * Frame);
    EXPECT_FALSE(shown.BlinkChanged(8 * Frame));
    video_.cursor_start = 6;  // shown, lines 6 and 7
    video_.cursor_end = 7;
    shown.Present(video_, 3 * Frame);
    EXPECT_TRUE(shown.BlinkMatters());
    // The cursor flips every 8 frames, so from frame 3 the next flip is at 8; the earlier of that
    // and the caller's limit wins.
    EXPECT_EQ(shown.WakeBy(1000 * Frame, 3 * Frame), 8 * Frame);
    EXPECT_EQ(shown.WakeBy(5 * Frame, 3 * Frame), 5 * Frame);
    EXPECT_FALSE(shown.BlinkChanged(7 * Frame));
    EXPECT_TRUE(shown.BlinkChanged(8 * Frame));
    // The call at frame 8 took the new phase as shown, so the order of these calls matters.
    EXPECT_FALSE(shown.BlinkChanged(9 * Frame));
}

TEST(ShownScreenGraphics, ALineOrThePaletteChanged) {
    std::array<std::uint8_t, 64000> memory{};
    std::array<std::uint8_t, 768> dac{};
    VideoState video;
    video.mode = platform::ModeGraphics320x200;
    video.display_memory = memory.data();
    video.dac = dac.data();
    platform::ShownScreen shown;
    shown.Present(video, 0);
    memory[150 * 320 + 5] = 9;
    shown.Present(video, 0);
    for (int line = 0; line < 200; ++line) EXPECT_EQ(shown.LineChanged(line), line == 150) << "line " << line;
    // Byte 30 is the red of colour 10, which no pixel uses; a palette change marks all lines
    // regardless.
    dac[30] = 63;
    shown.Present(video, 0);
    for (int line = 0; line < 200; ++line) EXPECT_TRUE(shown.LineChanged(line)) << "new palette, line " << line;
    EXPECT_FALSE(shown.BlinkMatters());
}

TEST(BlinkPhaseAt, CursorEveryEightFramesCharactersEverySixteen) {
    EXPECT_EQ(platform::BlinkPhaseAt(0), (RenderPhase{true, true}));
    EXPECT_EQ(platform::BlinkPhaseAt(7), (RenderPhase{true, true}));
    EXPECT_EQ(platform::BlinkPhaseAt(8), (RenderPhase{false, true}));
    EXPECT_EQ(platform::BlinkPhaseAt(16), (RenderPhase{true, false}));
    // 24 / 8 = 3 and 24 / 16 = 1 are both odd, so both are off; the pattern repeats after 32
    // frames.
    EXPECT_EQ(platform::BlinkPhaseAt(24), (RenderPhase{false, false}));
    EXPECT_EQ(platform::BlinkPhaseAt(32), (RenderPhase{true, true}));
}

TEST(RenderGraphics, DacValuesWidenToEightBits) {
    std::array<std::uint8_t, platform::DisplayMemoryBytes> memory{};
    std::array<std::uint8_t, 768> dac{};
    memory[0] = 1;
    memory[319] = 2;
    memory[64000 - 1] = 3;
    const std::uint8_t colours[4][3] = {{0, 0, 0}, {63, 32, 1}, {16, 31, 47}, {1, 2, 62}};
    for (int i = 0; i < 4; ++i) std::memcpy(dac.data() + i * 3, colours[i], 3);
    VideoState video;
    video.mode = platform::ModeGraphics320x200;
    video.display_memory = memory.data();
    video.dac = dac.data();
    Image image;
    platform::Render(video, image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * 320 + x) * 4;
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Six bits widen by repeating the top two at the bottom: 32 gives 128 + 2 = 130, and 63
    // reaches the full 255.
    EXPECT_EQ(at(0, 0), (std::array<int, 4>{255, 130, 4, 255}));
    EXPECT_EQ(at(319, 0), (std::array<int, 4>{65, 125, 190, 255}));
    EXPECT_EQ(at(319, 199), (std::array<int, 4>{4, 8, 251, 255}));
    EXPECT_EQ(at(1, 0), (std::array<int, 4>{0, 0, 0, 255}));
}

}  // namespace
