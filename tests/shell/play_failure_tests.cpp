/*
 * Calls the failure dialog with a range of result codes and keys, and checks both the screen while
 * it is up and the state after it closes. Each case starts a machine, draws the main screen and
 * sets the key script before the call, because the dialog returns only after a key. The recorded
 * screens() entry is the dialog; ScreenNow afterwards is what it left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "player/player.h"
#include "shell/shell.h"
#include "shell_test_support.h"
#include "textui/textui.h"

namespace {

using shell_test::Screen;

class PlayFailureTest : public shell_test::ShellTest {
protected:
    // The main screen as the loop draws it before the dialog.
    void DrawMainScreen() {
        textui::SetTextMode28();
        textui::DrawDesktop();
        // The box covers columns 8 to 71 and rows 23 to 26. It comes before the help lines, which
        // are written into its interior.
        textui::DrawRaisedBox(8, 23, 64, 4);
        textui::PutCentred(24, shell::HelpLine1, 0x78);
        textui::PutCentred(25, shell::HelpLine2, 0x78);
        textui::SetCursorShape(0xFF, 0xFF);
    }
};

TEST_F(PlayFailureTest, EveryCodeShowsItsMessageInsideTheDialog) {
    struct Case {
        player::PlayResult code;
        const char* message;
        int column;
    };
    // The column follows from centring: 40 less half the length, rounded down. The 40 characters
    // of the first message start at column 20, the 45 of the sixth at 40 - 22 = 18. Zero, negative
    // codes and the limits of 16 bits check that a code without a message of its own gets the
    // general one.
    const Case cases[] = {
        {1, "Unable to allocate 64K for SCREEN buffer", 20},
        {2, "Unable to allocate 64k for FILE buffer", 21},
        {3, "Unable to open file. Wiered Huh?", 24},
        {4, "Invalid FLI file. (Is is really a FLC?)", 21},
        {5, "Images wider than 320 pels are not supported", 18},
        {6, "Images taller than 200 pels are not supported", 18},
        {7, "Invalid value in FLAGS field", 26},
        {8, "Too many colours for this FLI viewer. Sorry!", 18},
        {9, "Invalid frame ID number. (Is is really a FLC?)", 17},
        {10, "Cooeck. I don't know WHAT went wrong.", 22},
        {-1, "Cooeck. I don't know WHAT went wrong.", 22},
        {-32768, "Cooeck. I don't know WHAT went wrong.", 22},
        {32767, "Cooeck. I don't know WHAT went wrong.", 22},
        {0, "Cooeck. I don't know WHAT went wrong.", 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Start(movarix_test::TestSettings());
        DrawMainScreen();
        const Screen before = ScreenNow();
        Keys("wait=1 space");
        // Set apart from the argument, as the dialog takes its text from the code passed in and
        // yet has to clear this variable. Left at zero, it would make the check at the end pass
        // for nothing, except in the row whose code is zero anyway.
        shell::LastPlayResult = c.code;
        shell::ShowPlayFailure(c.code);

        ASSERT_EQ(screens().size(), 1u);
        const Screen& dialog = screens()[0];
        const int length = static_cast<int>(std::strlen(c.message));
        EXPECT_EQ(dialog.Text(c.column, 14, length), c.message);
        EXPECT_TRUE(dialog.AttributeRun(c.column, 14, length, 0x78));
        // Shown whole inside the frame's interior, columns 16 to 63.
        EXPECT_GE(c.column, 16);
        EXPECT_LE(c.column + length - 1, 63);
        // B3h is the vertical line of CP437. Both sides of the frame must be whole on the
        // message's row, so a text that ran over either of them would show here.
        EXPECT_EQ(dialog.Text(15, 14, 1), "\xB3");
        EXPECT_EQ(dialog.Text(64, 14, 1), "\xB3");

        // 33 characters from column 24 on, by the same centring: 40 - 16.
        EXPECT_EQ(dialog.Text(24, 13, 33), "FATAL FLI ERROR! (OOER, INDEEDY!)");
        EXPECT_TRUE(dialog.AttributeRun(24, 13, 33, 0x74));
        EXPECT_EQ(dialog.Text(25, 15, 30), "Press a key to go back to menu");
        EXPECT_TRUE(dialog.AttributeRun(25, 15, 30, 0x70));
        EXPECT_EQ(dialog.Text(25, 2, 30), "An oopsy has occurred... SORRY");
        EXPECT_TRUE(dialog.AttributeRun(25, 2, 30, 0x70));
        // The raised frame over columns 15 to 64, rows 12 to 16, and the title bar.
        EXPECT_EQ(dialog.Character(15, 12), 0xDA);
        EXPECT_EQ(dialog.Attribute(15, 12), 0x7F);
        EXPECT_EQ(dialog.Character(64, 16), 0xD9);
        EXPECT_EQ(dialog.Attribute(64, 16), 0x78);
        EXPECT_EQ(dialog.Character(2, 1), 0xDA);
        EXPECT_EQ(dialog.Character(79, 3), 0xD9);
        // The footer and the help lines are still there beneath.
        EXPECT_EQ(dialog.Text(10, 24, 3), "Use");

        // After the key: the screen as before, the result spent, the stack empty.
        EXPECT_EQ(ScreenNow().page, before.page);
        EXPECT_EQ(shell::LastPlayResult, 0);
        EXPECT_EQ(textui::ScreenDepth(), 1);
    }
}

TEST_F(PlayFailureTest, AnyKeyDismissesItAndAnExtendedKeyLeavesNothingBehind) {
    // On DOS an extended key such as down or f10 is read as two bytes, a zero and then the scan
    // code. A dialog that read only the first would leave the second waiting, which the KeyReady
    // check below would find. The plain keys give one byte.
    for (const char* key : {"esc", "enter", "down", "f10", "a"}) {
        SCOPED_TRACE(key);
        Start(movarix_test::TestSettings());
        DrawMainScreen();
        Keys(std::string("wait=1 ") + key);
        shell::ShowPlayFailure(player::PlayNotFlick);
        EXPECT_EQ(screens().size(), 1u);
        EXPECT_EQ(shell::LastPlayResult, 0);
        // Nothing is left for the next playback's key test to find.
        EXPECT_FALSE(platform::KeyReady());
    }
}

}  // namespace
