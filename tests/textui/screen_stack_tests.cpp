/*
 * Tests the stack of saved text screens: a push copies the page, a pop writes the latest copy
 * back, and misuse ends the program with a message. The depth starts at 1 with nothing saved and
 * rises by one for each push, up to 5. Tests paint a pattern, push, paint over it and compare the
 * whole page after the pop. Where the program ends, ExitCodeOf hands the exit code back to the
 * test, which can then inspect the screen and the stack.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "platform/shared/standard_font.h"
#include "test_machine.h"
#include "textui/textui.h"

namespace {

using movarix_test::ExitCodeOf;
using movarix_test::MachineTest;

// 28 rows of 80 cells at two bytes each.
constexpr std::size_t ScreenBytes = 4480;

// A global, because the exit handler is a plain function without arguments; a test resets it
// before use.
int g_exit_handler_calls = 0;
void CountingExitHandler() { ++g_exit_handler_calls; }

class ScreenStackTest : public MachineTest {
protected:
    // The stack lives for the whole program; every case leaves it as it found it.
    void TearDown() override { EXPECT_EQ(textui::ScreenDepth(), 1); }

    // Returns a copy, so later painting does not change what a test has kept.
    std::vector<std::uint8_t> Screen() {
        const std::uint8_t* page = machine().TextPage();
        return {page, page + ScreenBytes};
    }
    // A recognisable screen over all 28 rows, different for every seed.
    void Paint(std::uint8_t seed) {
        std::uint8_t* page = machine().TextPage();
        // The sum wraps at 256. Two different seeds differ in every byte, and a shift by one row
        // changes every byte too, so a partial or misplaced restore cannot match.
        for (std::size_t i = 0; i < ScreenBytes; ++i) page[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    std::string Row(int row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            text += static_cast<char>(machine().TextPage()[(row - 1) * 160 + column * 2]);
        }
        return text;
    }
    // Expects the state after a fatal exit, whatever mode came before: 25 rows, cleared and white
    // on black, with the message on the first.
    void ExpectFatalScreen(const std::string& message) {
        const std::string line = "SCREEN CRITICAL ERROR: " + message;
        EXPECT_EQ(Row(1), line + std::string(80 - line.size(), ' '));
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << "row " << row;
        for (int cell = 0; cell < 25 * 80; ++cell) {
            ASSERT_EQ(machine().TextPage()[cell * 2 + 1], 0x0F) << "cell " << cell;
        }
        const platform::VideoState video = machine().Video();
        EXPECT_EQ(video.mode, platform::ModeText80x25);
        EXPECT_EQ(video.rows, 25);
        EXPECT_EQ(video.char_height, 16);
        // Glyph slots in the video font are 32 bytes apart but 16 in the standard font. One letter
        // is enough to show that the 14-line font has been replaced.
        EXPECT_EQ(std::memcmp(video.font + 'A' * 32, platform::StandardFont8x16 + 'A' * 16, 16), 0);
        EXPECT_EQ(video.cursor_row, 1);  // behind the line end
        EXPECT_EQ(video.cursor_column, 0);
        EXPECT_TRUE(machine().KeyBufferEmpty());  // the key was taken
    }
};

TEST_F(ScreenStackTest, PopBringsBackAllTwentyEightRows) {
    Paint(1);
    const auto before = Screen();
    textui::PushScreen();
    EXPECT_EQ(textui::ScreenDepth(), 2);
    Paint(2);
    // Row 28 begins at byte 4320, beyond the 4,000 bytes of a 25-row screen, so a shorter copy
    // would leave this text behind.
    textui::PutText("over the last rows", 1, 28, 0x70);
    textui::PopScreen();
    EXPECT_EQ(Screen(), before);
}

TEST_F(ScreenStackTest, NestedPushesComeBackInnermostFirst) {
    Paint(10);
    const auto screen_a = Screen();
    textui::PushScreen();
    Paint(20);
    const auto screen_b = Screen();
    textui::PushScreen();
    Paint(30);
    textui::PopScreen();
    EXPECT_EQ(Screen(), screen_b);
    textui::PopScreen();
    EXPECT_EQ(Screen(), screen_a);
}

TEST_F(ScreenStackTest, FourPushesFitAndAFifthEndsTheProgram) {
    std::vector<std::vector<std::uint8_t>> saved;
    for (std::uint8_t k = 0; k < 4; ++k) {
        Paint(k);
        saved.push_back(Screen());
        textui::PushScreen();
    }
    EXPECT_EQ(textui::ScreenDepth(), 5);
    // Setting the mode clears the page but must not touch the four saved copies, which are
    // compared further down.
    textui::SetTextMode28();
    // The fatal screen waits for a key, so one has to be queued before the failing call.
    Keys("space");
    g_exit_handler_calls = 0;
    platform::RegisterExitHandler(&CountingExitHandler);

    EXPECT_EQ(ExitCodeOf([] { textui::PushScreen(); }), 1);
    ExpectFatalScreen("Too many screens pushed");
    EXPECT_EQ(g_exit_handler_calls, 1);

    // The failed push changed neither the depth nor the saved screens.
    EXPECT_EQ(textui::ScreenDepth(), 5);
    // Popping in reverse also brings the depth back to 1, which TearDown demands.
    for (int k = 3; k >= 0; --k) {
        textui::PopScreen();
        EXPECT_EQ(Screen(), saved[static_cast<std::size_t>(k)]) << "screen " << k;
    }
}

TEST_F(ScreenStackTest, APopWithNothingSavedEndsTheProgram) {
    textui::SetTextMode28();
    // Fills the page first, so that the blank rows expected afterwards prove that it was cleared.
    Paint(5);
    Keys("enter");
    EXPECT_EQ(ExitCodeOf([] { textui::PopScreen(); }), 1);
    ExpectFatalScreen("Not enough screens pushed for pop");
}

// A case that fails between a push and its pop (an ASSERT returns at once)
// leaves the stack deep; the next case of any fixture starts at depth 1.
TEST(ProgramStateTest, ACaseThatFailsBetweenPushAndPopLeavesNoDepthToTheNext) {
    // The empty TestBody makes the fixture a concrete class that can be built by hand. SetUp and
    // TearDown do not run for such objects, so the reset has to happen in construction or
    // destruction.
    struct AnyCase : MachineTest {
        void TestBody() override {}
    };
    {
        AnyCase failing;
        textui::PushScreen();
        textui::PushScreen();
        ASSERT_EQ(textui::ScreenDepth(), 3);
    }
    AnyCase next;
    EXPECT_EQ(textui::ScreenDepth(), 1);
    // A push and pop must still work after the reset, not just report the right depth.
    textui::PushScreen();
    textui::PopScreen();
}

}  // namespace
