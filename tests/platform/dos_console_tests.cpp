// The console and the keyboard on their own: teletype output on the text
// page, DOS 07h's split of an extended key, the BIOS ring's 15 keys, and
// the exit handlers' order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_test_support.h"
#include "platform/pc/bios_keyboard.h"
#include "platform/pc/dos_console.h"
#include "platform/pc/vga_card.h"

namespace {

using platform::BiosKeyboard;
using platform::DosConsole;
using platform::VgaCard;

// The text page keeps two bytes a cell, the character and then its attribute, 80 cells a row. Row
// 1, column 2 is therefore byte (80 + 2) * 2 = 164. Rows and columns count from 0 here.
std::string Row(VgaCard& vga, int row, int columns = 6) {
    std::string text;
    for (int column = 0; column < columns; ++column) text += static_cast<char>(vga.TextPage()[(row * 80 + column) * 2]);
    return text;
}

TEST(DosConsoleTest, WriteMovesTheCursorAsATeletype) {
    struct Case {
        const char* what;
        std::string text;
        int column, row;
        std::string row0, row1;
    };
    // Backspace moves without erasing: after "ab" two of them lead back to column 0, where X
    // replaces the a and the b stays.
    const Case cases[] = {
        {"characters", "abc", 3, 0, "abc   ", "      "},
        {"carriage return and line feed", "ab\r\ncd", 2, 1, "ab    ", "cd    "},
        {"line feed alone keeps the column", "ab\ncd", 4, 1, "ab    ", "  cd  "},
        {"backspace moves back and stops at the left", "\bab\b\bX", 1, 0, "Xb    ", "      "},
        {"the bell writes nothing", "a\ab", 2, 0, "ab    ", "      "},
        {"the 80th column wraps", std::string(80, '-') + "z", 1, 1, "------", "z     "},
    };
    for (const Case& c : cases) {
        VgaCard vga;
        DosConsole console;
        console.Write(vga, c.text.data(), c.text.size());
        EXPECT_EQ(vga.CursorColumn(), c.column) << c.what;
        EXPECT_EQ(vga.CursorRow(), c.row) << c.what;
        EXPECT_EQ(Row(vga, 0), c.row0) << c.what;
        EXPECT_EQ(Row(vga, 1), c.row1) << c.what;
    }
}

TEST(DosConsoleTest, TheLastRowScrollsInTheAttribute) {
    VgaCard vga;
    DosConsole console;
    console.SetAttribute(0x1E);
    // GotoXY counts from 1 and CursorRow from 0, so 25 is the bottom row, 24 below. The line feed
    // after "last" has to scroll, which lifts "last" to row 23.
    console.GotoXY(vga, 1, 25);
    console.Write(vga, "last\r\nnew", 9);
    EXPECT_EQ(Row(vga, 23, 4), "last");
    EXPECT_EQ(Row(vga, 24, 4), "new ");
    // Column 10 lies beyond "new", so only the scroll can have set this cell; the + 1 picks the
    // attribute byte.
    EXPECT_EQ(vga.TextPage()[(24 * 80 + 10) * 2 + 1], 0x1E) << "the new row is blank in the attribute";
    EXPECT_EQ(vga.CursorRow(), 24);
    console.GotoXY(vga, 81, 1);
    console.GotoXY(vga, 1, 26);
    EXPECT_EQ(vga.CursorColumn(), 3) << "a place outside the screen is not taken";
}

TEST(DosConsoleTest, AnExtendedKeyReadsAsZeroThenItsScanCode) {
    DosConsole console;
    // The low byte is the character, 61h. In 4800h it is zero, so the scan code 48h is held for
    // the next read.
    EXPECT_EQ(console.SplitKey(0x1E61), 'a');
    EXPECT_FALSE(console.HoldsScanCode());
    EXPECT_EQ(console.SplitKey(0x4800), 0);
    ASSERT_TRUE(console.HoldsScanCode());
    EXPECT_EQ(console.TakeScanCode(), 0x48);
    EXPECT_FALSE(console.HoldsScanCode());
}

// The handlers take no arguments, so they leave their order in this global, which the test must
// clear first.
std::vector<int> g_ran;
void First() { g_ran.push_back(1); }
void Second() { g_ran.push_back(2); }

TEST(DosConsoleTest, ExitHandlersRunLastFirstAndOnceEach) {
    g_ran.clear();
    DosConsole console;
    console.RegisterExitHandler(&First);
    console.RegisterExitHandler(&Second);
    console.RegisterExitHandler(&First);
    while (const DosConsole::ExitHandler handler = console.TakeExitHandler()) handler();
    // Registering First again neither runs it twice nor moves it: a move to the end would give 1,
    // 2.
    EXPECT_EQ(g_ran, (std::vector<int>{2, 1}));
}

TEST(BiosKeyboardTest, TheRingHoldsFifteenKeysInOrderAndAnswersEscapeWhenEmpty) {
    BiosKeyboard keyboard;
    for (int i = 0; i < 16; ++i) keyboard.Press(static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>('a' + i));
    for (int i = 0; i < 15; ++i) {
        ASSERT_FALSE(keyboard.Empty());
        // The scan code is the high byte, so key 0 reads as 0161h.
        EXPECT_EQ(keyboard.Take(), (i + 1) << 8 | ('a' + i)) << "key " << i;
    }
    EXPECT_TRUE(keyboard.Empty()) << "the sixteenth key was dropped";
    EXPECT_EQ(keyboard.Take(), BiosKeyboard::EscapeKey);
    device_test::KeptTrace trace;
    keyboard.RequestBreak(trace);
    keyboard.RequestBreak(trace);
    EXPECT_TRUE(keyboard.BreakRequested());
    // The second request, made while the first still stands, adds no line to the trace.
    EXPECT_EQ(trace.lines, std::vector<std::string>{"break requested"});
}

}  // namespace
