/*
 * Checks keyboard input, cursor shape, retrace timing and number output through the textui calls,
 * with a simulated machine standing behind them. Input is queued as a script with Keys before the
 * call under test. Results are then read back from the machine's own state: its clock, its video
 * registers and its text page. Time here is machine time, so a test can place a call at an exact
 * nanosecond.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "test_machine.h"
#include "textui/textui.h"

namespace {

using movarix_test::MachineTest;

class KeyboardTest : public MachineTest {};

TEST_F(KeyboardTest, ReadKeyGivesLetterCodesAndScanCodes) {
    struct Case {
        const char* key;  // as the BIOS reports it: scan code and character
        textui::KeyCode expected;
        const char* what;
    };
    // A letter's code is its capital with the top bit set, whichever case arrived: 61 and 41 hex
    // both give 41 + 80 = C1. Rows that expect a plain number below that keep the scan code, so
    // Ctrl+A, whose character is 01, stays 1E. A backslash character overrides the scan code, and
    // 56, 2B and 29 all end in the same key.
    const Case cases[] = {
        {"key=1E:61", 0xC1, "a"},
        {"key=1E:41", 0xC1, "A, with Shift or Caps Lock"},
        {"key=2C:7A", 0xDA, "z"},
        {"key=1E:00", 0x1E, "Alt+A gives the letter key's scan code"},
        {"key=1E:01", 0x1E, "Ctrl+A likewise"},
        {"key=01:1B", textui::KeyEscape, "Escape"},
        {"key=1C:0D", textui::KeyEnter, "Enter"},
        {"key=02:31", 0x02, "digit 1"},
        {"key=0B:30", 0x0B, "digit 0"},
        {"key=39:20", 0x39, "space bar"},
        {"key=1A:E1", 0x1A, "an accented letter is no letter"},
        {"key=28:C1", 0x28, "a character with the top bit set is no letter"},
        {"key=48:00", textui::KeyUp, "cursor up"},
        {"key=48:38", textui::KeyUp, "keypad 8 with Num Lock"},
        {"key=48:E0", textui::KeyUp, "the grey cursor up"},
        {"key=50:00", textui::KeyDown, "cursor down"},
        {"key=47:00", textui::KeyHome, "Home"},
        {"key=4F:00", textui::KeyEnd, "End"},
        {"key=49:00", textui::KeyPageUp, "Page Up"},
        {"key=51:00", textui::KeyPageDown, "Page Down"},
        {"key=34:2E", textui::KeyPeriod, "full stop"},
        {"key=34:3E", textui::KeyPeriod, "greater-than"},
        {"key=53:2E", 0x53, "keypad full stop"},
        {"key=56:5C", textui::KeyExtraBackslash, "the extra key of 102-key keyboards"},
        {"key=2B:5C", textui::KeyExtraBackslash, "backslash on the US key"},
        {"key=29:5C", textui::KeyExtraBackslash, "backslash on any other key"},
        {"key=2B:7C", 0x2B, "bar is not a backslash"},
        {"key=2B:1C", 0x2B, "Ctrl+backslash"},
        {"key=1A:5B", 0x1A, "[ is not a letter"},
        {"key=29:60", 0x29, "` is not a letter"},
        {"key=81:00", 0x81, "Alt+0"},
        {"key=84:00", 0x84, "Ctrl+Page Up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " (" + c.what + ")");
        // One key is queued and one is read in each pass, so no key is left over to answer the
        // next case.
        Keys(c.key);
        EXPECT_EQ(textui::ReadKey(), c.expected);
    }
}

TEST_F(KeyboardTest, ReadKeyWaitsForAKeyThatComesLater) {
    Keys("wait=2 key=2C:7A");
    EXPECT_EQ(textui::ReadKey(), 0xDA);
    // The script holds the key back for two seconds, so an earlier time would mean that ReadKey
    // returned without it.
    EXPECT_GE(machine().NowNs(), 2'000'000'000);
}

TEST_F(KeyboardTest, CursorShapeGoesToTheBios) {
    textui::SetCursorShape(0xFF, 0xFF);
    EXPECT_TRUE(machine().Video().CursorHidden());
    // A normal shape after the hidden one must also make the cursor visible again, not just store
    // its two scan lines.
    textui::SetCursorShape(4, 5);
    const platform::VideoState video = machine().Video();
    EXPECT_FALSE(video.CursorHidden());
    EXPECT_EQ(video.cursor_start, 4);
    EXPECT_EQ(video.cursor_end, 5);
}

TEST_F(KeyboardTest, WaitRetraceReturnsJustAfterARetraceHasEnded) {
    struct Case {
        const char* what;
        std::int64_t start_ns;  // machine time when the wait begins
        std::int64_t end_ns;
    };
    // A retrace fills the first part of each period, from n * frame to n * frame + active. A wait
    // that begins past that part, as in the first case at period 5, has to run through to the end
    // of the retrace in period 6.
    const std::int64_t frame = platform::RetracePeriodNs;
    const std::int64_t active = platform::RetraceActiveNs;
    const Case cases[] = {
        {"between retraces", 5 * frame + active + 1000, 6 * frame + active},
        {"during a retrace: that one", 9 * frame + 10000, 9 * frame + active},
        {"at its very start", 12 * frame, 12 * frame + active},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock only moves forward here, so the cases must be in rising order, each starting
        // after the previous wait has ended.
        host().Advance(c.start_ns - machine().NowNs());
        ASSERT_EQ(machine().NowNs(), c.start_ns);
        textui::WaitRetrace();
        EXPECT_EQ(machine().NowNs(), c.end_ns);
    }
}

class NumberFieldTest : public MachineTest {
protected:
    // Reads characters only: a row is 160 bytes, two per cell, with the attribute in the odd byte.
    // Columns and rows count from 1, so column 45 of row 10 is byte 9 * 160 + 88 = 1528.
    std::string Field(int column, int row, int cells) {
        std::string text;
        for (int i = 0; i < cells; ++i) {
            text += static_cast<char>(machine().TextPage()[(row - 1) * 160 + (column - 1 + i) * 2]);
        }
        return text;
    }
};

TEST_F(NumberFieldTest, WritesThirteenCellsWithGroupedDigits) {
    struct Case {
        std::int64_t value;  // the 32 bits, as a file size would give them
        const char* field;
    };
    const Case cases[] = {
        {0, "             "},          {7, "            7"},          {10, "           10"},
        {999, "          999"},        {1000, "        1,000"},       {1234, "        1,234"},
        {65536, "       65,536"},      {1000000, "    1,000,000"},    {1234567, "    1,234,567"},
        {1000000000, "1,000,000,000"}, {2147483647, "2,147,483,647"}, {2147483648, "             "},
        {4294967295, "             "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint8_t* page = machine().TextPage();
        for (int i = 0; i < 160; i += 2) page[160 * 9 + i] = '#';
        // The value goes through 32 unsigned bits to become signed: 4294967295 arrives as -1 and
        // 2147483648 as the lowest negative number. Both must leave a blank field, as zero does.
        textui::PutNumber(45, 10, static_cast<std::int32_t>(static_cast<std::uint32_t>(c.value)), 0x3F);
        EXPECT_EQ(Field(45, 10, 13), c.field);
        // The field covers columns 45 to 57, so the marks at 44 and 58 must survive even when
        // 2,147,483,647 fills all thirteen cells.
        EXPECT_EQ(Field(44, 10, 1), "#");
        EXPECT_EQ(Field(58, 10, 1), "#");
        // The colour is checked in the first and last cell, because padding blanks must take it
        // too.
        EXPECT_EQ(page[160 * 9 + 44 * 2 + 1], 0x3F);
        EXPECT_EQ(page[160 * 9 + 56 * 2 + 1], 0x3F);
    }
}

TEST_F(NumberFieldTest, ASmallNumberLeavesNoDigitOfALargeOne) {
    // This number occupies the whole field, so any cell the second call failed to blank would
    // still show a digit or comma.
    textui::PutNumber(45, 8, 2147483647, 0x7F);
    textui::PutNumber(45, 8, 7, 0x7F);
    EXPECT_EQ(Field(45, 8, 13), "            7");
}

}  // namespace
