/*
 * Checks that the 28-row text mode sets the right geometry and font, shows its last row and starts
 * from a cleared page on each call. The tests read the machine's video state and text page
 * directly, and one also goes through a text snapshot of the display.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "platform/shared/standard_font.h"
#include "test_machine.h"
#include "textui/font/screen_font.h"
#include "textui/textui.h"

namespace {

using movarix_test::MachineTest;

class TextModeTest : public MachineTest {};

TEST_F(TextModeTest, TwentyEightRowsInTheProgramsFont) {
    platform::SetVideoMode(platform::ModeGraphics320x200);  // as a playback leaves the display
    textui::SetTextMode28();
    const platform::VideoState video = machine().Video();
    EXPECT_EQ(video.mode, platform::ModeText80x25);
    EXPECT_EQ(video.rows, 28);
    EXPECT_EQ(video.char_height, 14);
    // Font slots are 32 bytes apart while the program's glyphs are packed at 14. The loop stops at
    // 254 because code 255 is not loaded.
    for (int code = 0; code < 255; ++code) {
        ASSERT_EQ(std::memcmp(video.font + code * 32, textui::ScreenFont + code * 14, 14), 0) << "glyph " << code;
    }
    // Code 255 keeps the standard font's glyph.
    EXPECT_EQ(std::memcmp(video.font + 255 * 32, platform::StandardFont8x16 + 255 * 16, 14), 0);
}

TEST_F(TextModeTest, TheLastRowIsShown) {
    textui::SetTextMode28();
    textui::PutText("row 28", 1, 28, 0x70);
    EXPECT_EQ(machine().TextPage()[4320], 'r');
    const std::string text = platform::headless::TextSnapshot(machine().Video());
    // The search starts before the final line end, so it finds the break that precedes the last
    // row.
    const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
    EXPECT_EQ(text.substr(last_line, 6), "row 28");
}

TEST_F(TextModeTest, EveryCallSetsTheModeAfresh) {
    textui::SetTextMode28();
    textui::PutText("stale", 1, 1, 0x70);
    textui::SetTextMode28();
    EXPECT_EQ(machine().TextPage()[0], ' ');
    EXPECT_EQ(machine().Video().rows, 28);
}

}  // namespace
