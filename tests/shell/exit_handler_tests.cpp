/*
 * Checks what the shell's exit handler leaves behind when the program ends normally, after a fatal
 * screen error, and with or without the critical error hook. Each test registers the handler, ends
 * the program inside ExitCodeOf, which hands back the exit code so the test can go on, and then
 * inspects the machine through ExpectFarewell.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "platform/shared/standard_font.h"
#include "selector/selector.h"
#include "shell/shell.h"
#include "shell_test_support.h"
#include "textui/textui.h"

namespace {

using movarix_test::ExitCodeOf;
using shell_test::Screen;

class ExitHandlerTest : public shell_test::ShellTest {
protected:
    void ExpectFarewell() {
        const Screen screen = ScreenNow();
        EXPECT_EQ(screen.mode, platform::ModeText80x25);
        EXPECT_EQ(screen.rows, 25);
        // The video font keeps 32 bytes for a character and the standard font 16, so 'B' (66) lies
        // at 2112 in one and at 1056 in the other. Its 16 rows are compared.
        EXPECT_EQ(std::memcmp(machine().Video().font + 'B' * 32, platform::StandardFont8x16 + 'B' * 16, 16), 0);
        const std::string line1 = "Exiting Program Due to User Request";
        const std::string line2 = "Bye bye, my friend. See you later!";
        // Padding to all 80 columns also catches leftovers of the former screen: the first line
        // has 35 characters, so 45 blanks must follow.
        EXPECT_EQ(screen.Text(1, 1, 80), line1 + std::string(80 - line1.size(), ' '));
        EXPECT_EQ(screen.Text(1, 2, 80), line2 + std::string(80 - line2.size(), ' '));
        for (int row = 3; row <= 25; ++row) EXPECT_EQ(screen.Text(1, row, 80), std::string(80, ' ')) << row;
        for (int row = 1; row <= 25; ++row) EXPECT_TRUE(screen.AttributeRun(1, row, 80, 0x07)) << row;
        EXPECT_EQ(screen.cursor_row, 2);  // the start of row 3
        EXPECT_EQ(screen.cursor_column, 0);
        EXPECT_EQ(screen.cursor_start, 4);
        EXPECT_EQ(screen.cursor_end, 5);
    }
};

TEST_F(ExitHandlerTest, ANormalEndLeavesTheFarewellOnAStandardScreen) {
    textui::SetTextMode28();
    textui::DrawDesktop();
    // Values other than the 4 and 5 that ExpectFarewell looks for, so the ending itself has to set
    // the cursor.
    textui::SetCursorShape(0xFF, 0xFF);
    platform::RegisterExitHandler(&shell::ExitHandler);
    EXPECT_EQ(ExitCodeOf([] { platform::Exit(0); }), 0);
    ExpectFarewell();
}

TEST_F(ExitHandlerTest, AfterAFatalScreenErrorTheSameLinesReplaceTheErrorScreen) {
    textui::SetTextMode28();
    textui::DrawDesktop();
    platform::RegisterExitHandler(&shell::ExitHandler);
    Keys("wait=1 space");
    // Nothing has been pushed, so this pop is the fatal error. The scripted key dismisses the
    // error screen, and the screen captured before that is checked separately from the farewell
    // that replaces it.
    EXPECT_EQ(ExitCodeOf([] { textui::PopScreen(); }), 1);
    ASSERT_EQ(screens().size(), 1u);
    EXPECT_EQ(screens()[0].Text(1, 1, 56), "SCREEN CRITICAL ERROR: Not enough screens pushed for pop");
    ExpectFarewell();
}

TEST_F(ExitHandlerTest, AnEndWhileTheCriticalErrorHookIsInPlaceRestoresItsVector) {
    platform::RegisterExitHandler(&shell::ExitHandler);
    const platform::InterruptHandler system = platform::GetVector(platform::VectorCriticalError);
    selector::HookCriticalError();
    // Had the hook not changed the vector, the comparison after the exit would hold without any
    // restoring.
    ASSERT_NE(platform::GetVector(platform::VectorCriticalError), system);
    Keys("wait=1 space");
    EXPECT_EQ(ExitCodeOf([] { textui::PopScreen(); }), 1);
    EXPECT_EQ(platform::GetVector(platform::VectorCriticalError), system);
    ExpectFarewell();
}

TEST_F(ExitHandlerTest, WithoutTheHookTheCriticalErrorVectorIsNotTouched) {
    // The hook's state outlives a single machine, so a test that installed it earlier in the same
    // process would spoil this one.
    if (selector::CriticalErrorHooked()) GTEST_SKIP() << "an earlier case in this process installed the hook";
    // The trace shows every change on the way, where comparing the vector before and after would
    // miss one that was set and put back.
    std::FILE* trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.trace = trace;
    Start(settings);
    platform::RegisterExitHandler(&shell::ExitHandler);
    EXPECT_EQ(ExitCodeOf([] { platform::Exit(0); }), 0);
    ExpectFarewell();
    Start(movarix_test::TestSettings());  // the traced machine is done with its file
    std::rewind(trace);
    char line[256];
    while (std::fgets(line, sizeof line, trace)) EXPECT_EQ(std::strstr(line, " vector 24 "), nullptr) << line;
    std::fclose(trace);
}

}  // namespace
