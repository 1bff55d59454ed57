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
    // The program's 28-row screen with a cell in every place that differs
    // from its neighbours, so that a cell the dialog changes where it should
    // not, or puts back wrongly, shows.
    void DrawBackdrop() {
        textui::SetTextMode28();
        std::uint8_t* page = machine().TextPage();
        for (int cell = 0; cell < 80 * 28; ++cell) {
            page[cell * 2] = static_cast<std::uint8_t>('A' + cell % 26);
            page[cell * 2 + 1] = static_cast<std::uint8_t>(0x10 + cell % 0x61);
        }
    }
    // Columns and rows of the title bar (2 to 79, 1 to 3) and the frame (15 to 64, 12 to 16).
    static bool UnderTheDialog(int column, int row) {
        return (column >= 2 && column <= 79 && row <= 3) || (column >= 15 && column <= 64 && row >= 12 && row <= 16);
    }
};

TEST_F(PlayFailureTest, EveryCodeShowsItsMessageInsideTheDialog) {
    struct Case {
        player::PlayResult code;
        const char* message;
        int column;
    };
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
        DrawBackdrop();
        const Screen before = ScreenNow();
        Keys("wait=1 space");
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
        EXPECT_EQ(dialog.Text(15, 14, 1), "\xB3");
        EXPECT_EQ(dialog.Text(64, 14, 1), "\xB3");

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
        // Beside the dialog the screen is as it was.
        for (int row = 1; row <= 28; ++row) {
            for (int column = 1; column <= 80; ++column) {
                if (UnderTheDialog(column, row)) continue;
                ASSERT_EQ(dialog.Character(column, row), before.Character(column, row)) << column << "," << row;
                ASSERT_EQ(dialog.Attribute(column, row), before.Attribute(column, row)) << column << "," << row;
            }
        }

        // After the key: the screen as before, the result spent, the stack empty.
        EXPECT_EQ(ScreenNow().page, before.page);
        EXPECT_EQ(shell::LastPlayResult, 0);
        EXPECT_EQ(textui::ScreenDepth(), 1);
    }
}

TEST_F(PlayFailureTest, AnyKeyDismissesItAndAnExtendedKeyLeavesNothingBehind) {
    for (const char* key : {"esc", "enter", "down", "f10", "a"}) {
        SCOPED_TRACE(key);
        Start(movarix_test::TestSettings());
        DrawBackdrop();
        Keys(std::string("wait=1 ") + key);
        shell::ShowPlayFailure(player::PlayNotFlick);
        EXPECT_EQ(screens().size(), 1u);
        EXPECT_EQ(shell::LastPlayResult, 0);
        // Nothing is left for the next playback's key test to find.
        EXPECT_FALSE(platform::KeyReady());
    }
}

}  // namespace
