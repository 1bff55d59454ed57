// The critical-error hook, its handler and its dialog.

#include <string>

#include "selector_test_support.h"

namespace {

using selector_test::Screen;
using selector_test::SelectorTest;

// Puts the fixture tree in place before each test body; the test that needs a failing drive sets
// up its own drives afterwards.
class CriticalErrorTest : public SelectorTest {
protected:
    CriticalErrorTest() { StartOnTree(); }
};

// Each code's message as the dialog shows it: on row 13 from the column
// that centres it, with a blank on either side.
TEST_F(CriticalErrorTest, MessagesByCode) {
    struct Case {
        std::uint16_t code;
        const char* message;
        int column;
    };
    // The column is 40 less half the message length, rounded down: "Drive Not Ready" has 15
    // characters, so 40 - 7 = 33, and "Write Fault" with 11 begins at 35. The codes above 12 share
    // one text.
    const Case cases[] = {
        {1, "Write Protected Disk", 30},
        {2, "Drive Not Ready", 33},
        {3, "Unknown Command", 33},
        {4, "Data Error (CRC)", 32},
        {5, "Bad Request Structure Length", 26},
        {6, "Seek Error", 35},
        {7, "Unknown Media Type", 31},
        {8, "Sector Not Found", 32},
        {9, "Printer Out Of Paper", 30},
        {10, "Write Fault", 35},
        {11, "Read Fault", 35},
        {12, "General Failure", 33},
        {13, "Unknown Error", 34},
        {0x00FF, "Unknown Error", 34},
        {0x0102, "Unknown Error", 34},  // the high byte counts: this is no "Drive Not Ready"
        {0xFFFF, "Unknown Error", 34},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(selector::CriticalErrorText(c.code), c.message) << c.code;
        // The dialog takes no argument: it reads the code from this variable and sets it back to 0
        // on closing, so each pass has to store it afresh.
        selector::CriticalErrorCode.store(c.code);
        // The keys are queued before the call because the dialog waits for one: the picture is
        // taken while it is open, then the space closes it.
        Keys("snap=dialog space");
        selector::ShowCriticalError();
        const Screen dialog = Snapshot("dialog");
        const int length = static_cast<int>(std::string(c.message).size());
        // Reading starts one column early and runs two characters longer, so both blanks are
        // compared: code 2 reads 17 characters from column 32.
        EXPECT_EQ(dialog.Text(c.column - 1, 13, length + 2), std::string(" ") + c.message + " ") << c.code;
    }
}

TEST_F(CriticalErrorTest, TheHandlerRecordsDiAndAnswersFail) {
    platform::Registers registers;
    // The high byte is a marker: only the low byte may change to the answer, 3 for fail, so 0xAB77
    // must come back as 0xAB03.
    registers.ax = 0xAB77;
    registers.bx = 1;
    registers.cx = 2;
    registers.dx = 3;
    registers.si = 4;
    // A value above 0xFF, so that a handler storing only the low byte of DI would leave 2 and be
    // noticed.
    registers.di = 0x0102;
    registers.bp = 5;
    registers.ip = 6;
    registers.flags = 7;
    selector::CriticalErrorHandler(registers);
    EXPECT_EQ(selector::CriticalErrorCode.load(), 0x0102);
    EXPECT_EQ(registers.ax, 0xAB03);
    EXPECT_EQ(registers.bx, 1);
    EXPECT_EQ(registers.cx, 2);
    EXPECT_EQ(registers.dx, 3);
    EXPECT_EQ(registers.si, 4);
    EXPECT_EQ(registers.di, 0x0102);
    EXPECT_EQ(registers.bp, 5);
    EXPECT_EQ(registers.ip, 6);
    EXPECT_EQ(registers.flags, 7);
}

// Plays the handler installed before the hook. The test compares its address and raises no error,
// so its answer is not used.
void EarlierHandler(platform::Registers& registers) { registers.ax = platform::CriticalRetry; }

TEST_F(CriticalErrorTest, HookAndUnhookPutTheVectorBack) {
    platform::SetVector(platform::VectorCriticalError, &EarlierHandler);
    // Hooking has to keep the address it finds in the vector, since unhooking takes no argument
    // and must put that one back.
    selector::HookCriticalError();
    EXPECT_TRUE(selector::CriticalErrorHooked());
    EXPECT_EQ(platform::GetVector(platform::VectorCriticalError), &selector::CriticalErrorHandler);
    selector::UnhookCriticalError();
    EXPECT_EQ(platform::GetVector(platform::VectorCriticalError), &EarlierHandler);
    // Once more, as the exit handler does: still the earlier one.
    selector::UnhookCriticalError();
    EXPECT_EQ(platform::GetVector(platform::VectorCriticalError), &EarlierHandler);
}

TEST_F(CriticalErrorTest, AFailingDriveOperationRecordsItsCodeThroughTheHook) {
    StartWithDrives("C=" + tree.path() + ";E=" + tree.path() + "/missing");
    selector::HookCriticalError();
    // Drives count from 0 here, so 4 is E, whose host directory does not exist.
    platform::SelectDrive(4);
    // Filled beforehand, so that the empty string below is known to come from the failing call.
    char directory[64] = "junk";
    // Unlike SelectDrive, this call takes 0 for the current drive and counts A as 1.
    EXPECT_FALSE(platform::GetCurrentDirectory(0, directory, sizeof directory));
    EXPECT_STREQ(directory, "");
    EXPECT_EQ(selector::CriticalErrorCode.load(), 2);
    selector::UnhookCriticalError();
    // After the unhook the system's own handling is back: the code stays as it was.
    selector::CriticalErrorCode.store(0);
    // The call fails without the hook as well; only the recording stops, so the 0 stored just
    // before has to survive.
    EXPECT_FALSE(platform::GetCurrentDirectory(0, directory, sizeof directory));
    EXPECT_EQ(selector::CriticalErrorCode.load(), 0);
}

TEST_F(CriticalErrorTest, TheDialog) {
    struct Case {
        std::uint16_t code;
        const char* message;
        int column;
    };
    const Case cases[] = {
        {2, "Drive Not Ready", 33},
        {5, "Bad Request Structure Length", 26},
        {1, "Write Protected Disk", 30},
        {13, "Unknown Error", 34},
    };
    for (const Case& c : cases) {
        textui::DrawDesktop();
        // This text lies inside the area the dialog covers, so a dialog that left blanks behind
        // would differ from the picture taken next.
        textui::PutText("beneath", 30, 13, 0x1E);
        const Screen before = selector_test::ScreenNow();
        selector::CriticalErrorCode.store(c.code);
        Keys("snap=dialog space");
        selector::ShowCriticalError();
        const Screen dialog = Snapshot("dialog");
        // Two frames: raised over columns 19 to 61, rows 10 to 15; sunken inside it.
        EXPECT_EQ(dialog.Text(19, 10, 1), "\xDA");
        // Light falls from the top left: a raised frame is bright (0x7F) there and dark (0x78) at
        // the bottom right, and the sunken one has the two swapped.
        EXPECT_EQ(dialog.Attribute(19, 10), 0x7F);
        EXPECT_EQ(dialog.Text(61, 15, 1), "\xD9");
        EXPECT_EQ(dialog.Attribute(61, 15), 0x78);
        EXPECT_EQ(dialog.Text(21, 11, 1), "\xDA");
        EXPECT_EQ(dialog.Attribute(21, 11), 0x78);
        EXPECT_EQ(dialog.Text(59, 14, 1), "\xD9");
        EXPECT_EQ(dialog.Attribute(59, 14), 0x7F);
        // The sunken frame leaves columns 22 to 58 free: two blanks, the 33 characters from column
        // 24, and two blanks.
        EXPECT_EQ(dialog.Text(22, 12, 37), "  Error - Press any key to continue  ");
        EXPECT_TRUE(dialog.AttributeRun(24, 12, 33, 0x74));
        const std::string message = c.message;
        EXPECT_EQ(dialog.Text(c.column, 13, static_cast<int>(message.size())), message) << c.code;
        EXPECT_TRUE(dialog.AttributeRun(c.column, 13, static_cast<int>(message.size()), 0x70));
        EXPECT_EQ(dialog.Text(c.column - 1, 13, 1), " ");
        // Closed: the screen is as before, and the code cleared.
        EXPECT_EQ(selector_test::ScreenNow(), before) << c.code;
        EXPECT_EQ(selector::CriticalErrorCode.load(), 0);
    }
}

TEST_F(CriticalErrorTest, AnExtendedKeyClosesTheDialogWhole) {
    selector::CriticalErrorCode.store(2);
    Keys("down");
    selector::ShowCriticalError();
    Keys("");
    // DOS delivers an arrow key as a zero followed by a scan code. If the dialog took only the
    // first half, the second would still be waiting and would pass for the next keystroke.
    EXPECT_FALSE(platform::KeyReady());
    EXPECT_EQ(selector::CriticalErrorCode.load(), 0);
}

}  // namespace
