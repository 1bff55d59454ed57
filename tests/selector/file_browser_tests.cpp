// The browser dialog, driven by key scripts over fixture trees.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "selector_test_support.h"

namespace {

using selector::BrowserMemory;
using selector::SelectedPath;
using selector::SelectedSize;
using selector_test::Repeat;
using selector_test::Screen;
using selector_test::SelectorTest;

constexpr int FirstListRow = 8;

class BrowseFilesTest : public SelectorTest {};

// ---------------------------------------------------------------------------
// The key table, seen through the window position that a choice remembers.

TEST_F(BrowseFilesTest, KeyTable) {
    struct Case {
        int files;
        std::string keys;
        int top;
        int cursor;
    };
    const Case cases[] = {
        // Five entries.
        {5, Repeat("down", 7), 0, 4},
        {5, "end", 0, 4},
        {5, "pgdn", 0, 4},
        {5, "pgdn up", 0, 3},
        {5, "down down pgup", 0, 0},
        // Nine: a full window that cannot scroll.
        {9, "end", 0, 8},
        {9, "pgdn", 0, 8},
        {9, Repeat("down", 12), 0, 8},
        // Twenty, from the top.
        {20, "pgdn", 8, 0},
        {20, "down down pgdn", 8, 2},
        {20, "pgdn pgdn", 11, 8},
        {20, "pgdn pgdn pgdn", 11, 8},
        {20, "down down pgdn pgup", 0, 2},
        {20, Repeat("down", 11), 3, 8},
        {20, Repeat("down", 11) + " pgup", 0, 0},
        {20, Repeat("down", 25), 11, 8},
        {20, "up", 0, 0},
        {20, "pgdn up", 7, 0},
        {20, "pgdn end", 8, 8},
        {20, "pgdn end home", 8, 0},
        {20, "end down", 1, 8},
        // Keys that do nothing here.
        {20, "period left space x b down", 0, 1},
        // Three hundred: far past the 200 a listing once held, every key as its table says.
        {300, "pgdn", 8, 0},
        {300, Repeat("pgdn", 25), 200, 0},
        {300, Repeat("pgdn", 36), 288, 0},
        {300, Repeat("pgdn", 37), 291, 8},
        {300, Repeat("pgdn", 40), 291, 8},
        {300, Repeat("pgdn", 40) + " pgup", 283, 8},
        {300, Repeat("pgdn", 40) + " home", 291, 0},
        {300, Repeat("pgdn", 40) + " home end", 291, 8},
        {300, Repeat("pgdn", 40) + " " + Repeat("pgup", 40), 0, 0},
        {300, Repeat("down", 299), 291, 8},
        {300, Repeat("down", 320), 291, 8},
        {300, Repeat("pgdn", 25) + " up", 199, 0},
        {300, "end " + Repeat("down", 200), 200, 8},
    };
    for (const Case& c : cases) {
        movarix_test::TempDir root;
        selector_test::MakeFilesIn(root, c.files);
        movarix_test::ResetProgramState();
        StartWithDrives("C=" + root.path());
        Browse(c.keys + " enter");
        const std::string expected = "C:\\" + selector_test::FileName(c.top + c.cursor + 1);
        EXPECT_EQ(SelectedPath, expected) << c.files << " files, " << c.keys;
        EXPECT_EQ(SelectedSize, c.top + c.cursor + 1) << c.keys;
        EXPECT_EQ(BrowserMemory.top, c.top) << c.files << " files, " << c.keys;
        EXPECT_EQ(BrowserMemory.cursor, c.cursor) << c.files << " files, " << c.keys;
    }
}

// In a folder of 250 folders and 10 files, and in one of 300 files, every
// entry can be reached: Page Down to the window, End, then Up.
TEST_F(BrowseFilesTest, EveryEntryOfALongListCanBeReached) {
    struct Case {
        int folders;
        int files;
    };
    for (const Case c : {Case{250, 10}, Case{0, 300}}) {
        movarix_test::TempDir root;
        for (int i = 0; i < c.folders; ++i) root.Write("D" + std::to_string(1000 + i) + "/X.FLI", "x");
        selector_test::MakeFilesIn(root, c.files);
        const int count = c.folders + c.files;
        for (int entry = 0; entry < count; ++entry) {
            // The window whose last row is the entry, or the last window.
            const int top = std::min(std::max(entry - 8, 0), count - 9);
            std::string keys = Repeat("pgdn", (top + 7) / 8) + " end";
            const int last_top = std::min((top + 7) / 8 * 8, count - 9);
            keys += " " + Repeat("up", last_top + 8 - entry);
            if (entry >= c.folders) {
                movarix_test::ResetProgramState();
                StartWithDrives("C=" + root.path());
                Browse(keys + " enter");
                ASSERT_EQ(SelectedPath, "C:\\" + selector_test::FileName(entry - c.folders + 1)) << keys;
            } else if (entry % 25 == 0 || entry == c.folders - 1) {
                // A folder: Enter goes into it, where X.FLI follows "." and "..".
                movarix_test::ResetProgramState();
                StartWithDrives("C=" + root.path());
                Browse(keys + " enter down down enter");
                ASSERT_EQ(SelectedPath, "C:\\D" + std::to_string(1000 + entry) + "\\X.FLI") << keys;
            }
        }
    }
}

TEST_F(BrowseFilesTest, EscapeChoosesNothingAndKeepsTheMemory) {
    MakeFiles(3);
    StartOnTree();
    Browse("down down enter");
    ASSERT_STREQ(SelectedPath, "C:\\F03.FLI");
    const selector::BrowserMemoryRecord remembered = BrowserMemory;
    Browse("up esc");
    EXPECT_EQ(SelectedSize, -1);
    EXPECT_STREQ(SelectedPath, " -- NONE -- ");
    EXPECT_EQ(BrowserMemory.drive, remembered.drive);
    EXPECT_STREQ(BrowserMemory.directory, remembered.directory);
    EXPECT_EQ(BrowserMemory.top, remembered.top);
    EXPECT_EQ(BrowserMemory.cursor, remembered.cursor);
}

TEST_F(BrowseFilesTest, ThePlaceholderCountsAsNothingChosen) {
    StartOnTree();
    Browse("enter");
    EXPECT_EQ(SelectedSize, -1);
    EXPECT_STREQ(SelectedPath, " -- NONE -- ");
    EXPECT_EQ(BrowserMemory.drive, 0xFF);
}

// ---------------------------------------------------------------------------
// Directories: Enter, the period key, the backslash key.

class DirectoryKeysTest : public BrowseFilesTest {
protected:
    DirectoryKeysTest() {
        tree.Write("ANIM/DEEP/LAST.FLI", "last");
        tree.Write("ANIM/MID.FLI", "mid");
        tree.Write("TOP.FLI", "top");
        tree.Write("ZED.FLI", "zed");
        StartOnTree();
    }
};

TEST_F(DirectoryKeysTest, PathsOfChoices) {
    struct Case {
        const char* keys;
        const char* path;
        const char* remembered_directory;
    };
    // Root: ANIM, TOP.FLI, ZED.FLI. ANIM: ., .., DEEP, MID.FLI. DEEP: ., .., LAST.FLI.
    const Case cases[] = {
        {"down enter", "C:\\TOP.FLI", "\\"},
        {"enter down down down enter", "C:\\ANIM\\MID.FLI", "\\ANIM"},
        {"enter down down enter down down enter", "C:\\ANIM\\DEEP\\LAST.FLI", "\\ANIM\\DEEP"},
        // The period key in a subdirectory goes to the parent, with the window at the top.
        {"enter down down down period down enter", "C:\\TOP.FLI", "\\"},
        {"enter down down enter period down down down enter", "C:\\ANIM\\MID.FLI", "\\ANIM"},
        // In a root it does nothing.
        {"period down down enter", "C:\\ZED.FLI", "\\"},
        // Backslash goes to the root from any depth, on either key that types it.
        {"enter down down enter backslash102 down enter", "C:\\TOP.FLI", "\\"},
        {"enter down down enter backslash down enter", "C:\\TOP.FLI", "\\"},
        {"down backslash down down enter", "C:\\ZED.FLI", "\\"},
        // Entering "." stays where it is.
        {"enter enter down down down enter", "C:\\ANIM\\MID.FLI", "\\ANIM"},
    };
    for (const Case& c : cases) {
        movarix_test::ResetProgramState();
        Browse(c.keys);
        EXPECT_STREQ(SelectedPath, c.path) << c.keys;
        EXPECT_STREQ(BrowserMemory.directory, c.remembered_directory) << c.keys;
        EXPECT_EQ(BrowserMemory.drive, 2) << c.keys;
        // The drive and directory current on entry are current again.
        char directory[64];
        ASSERT_TRUE(platform::GetCurrentDirectory(0, directory, sizeof directory));
        EXPECT_STREQ(directory, "") << c.keys;
        EXPECT_EQ(platform::GetCurrentDrive(), 2);
    }
}

TEST_F(DirectoryKeysTest, TheNextCallStartsWhereTheLastChoiceWasMade) {
    Browse("enter down down enter down down enter");
    ASSERT_STREQ(SelectedPath, "C:\\ANIM\\DEEP\\LAST.FLI");
    Browse("enter");
    EXPECT_STREQ(SelectedPath, "C:\\ANIM\\DEEP\\LAST.FLI");
    EXPECT_EQ(SelectedSize, 4);
    // The chosen file opens under the path the browser gives.
    const auto handle = platform::OpenForReading(SelectedPath);
    ASSERT_TRUE(handle.has_value());
    platform::CloseFile(*handle);
}

TEST_F(DirectoryKeysTest, AChosenDirectoryThatHasGoneLeavesTheBrowserWhereItWasEntered) {
    Browse("enter down down down enter");
    ASSERT_STREQ(SelectedPath, "C:\\ANIM\\MID.FLI");
    std::filesystem::remove_all(tree.path() + "/ANIM");
    // The remembered cursor (row 3) is beyond the root's two files: it goes to the last.
    Browse("enter");
    EXPECT_STREQ(SelectedPath, "C:\\ZED.FLI");
}

// ---------------------------------------------------------------------------
// Drives.

class DriveKeysTest : public BrowseFilesTest {
protected:
    DriveKeysTest() {
        tree.Write("c/ONE.FLI", "1");
        tree.Write("c/SUB/TWO.FLI", "22");
        tree.Write("a/FLOPPY.FLI", "333");
        tree.Write("a/DIR/IN.FLI", "4444");
        tree.Write("b/BEE.FLI", "5");
        StartWithDrives("C=" + tree.path() + "/c;A=" + tree.path() + "/a;B=" + tree.path() + "/b;E=" + tree.path() +
                        "/missing");
    }
};

TEST_F(DriveKeysTest, DriveLettersChangeTheDriveInEitherCase) {
    struct Case {
        const char* keys;
        const char* path;
    };
    const Case cases[] = {
        {"a down enter", "A:\\FLOPPY.FLI"},
        {"A down enter", "A:\\FLOPPY.FLI"},
        {"a enter down down down enter", "A:\\DIR\\IN.FLI"},
        {"a c down enter", "C:\\ONE.FLI"},
        // B is never offered, and a letter without a drive does nothing.
        {"b down enter", "C:\\ONE.FLI"},
        {"x q down enter", "C:\\ONE.FLI"},
    };
    for (const Case& c : cases) {
        movarix_test::ResetProgramState();
        Browse(c.keys);
        EXPECT_STREQ(SelectedPath, c.path) << c.keys;
        EXPECT_EQ(platform::GetCurrentDrive(), 2) << c.keys;
    }
}

TEST_F(DriveKeysTest, AChoiceOnAnotherDriveIsRememberedAndTheEntryDriveRestored) {
    ASSERT_TRUE(platform::ChangeDirectory("\\SUB"));
    Browse("a enter down down down enter");
    ASSERT_STREQ(SelectedPath, "A:\\DIR\\IN.FLI");
    EXPECT_EQ(BrowserMemory.drive, 0);
    EXPECT_STREQ(BrowserMemory.directory, "\\DIR");
    EXPECT_EQ(BrowserMemory.top, 0);
    EXPECT_EQ(BrowserMemory.cursor, 2);
    EXPECT_EQ(platform::GetCurrentDrive(), 2);
    char directory[64];
    ASSERT_TRUE(platform::GetCurrentDirectory(0, directory, sizeof directory));
    EXPECT_STREQ(directory, "SUB");
    // A keeps the directory the user gave it.
    ASSERT_TRUE(platform::GetCurrentDirectory(1, directory, sizeof directory));
    EXPECT_STREQ(directory, "DIR");
    Browse("enter");
    EXPECT_STREQ(SelectedPath, "A:\\DIR\\IN.FLI");
    // A choice in a root remembers the root.
    Browse("backslash down enter");
    EXPECT_STREQ(SelectedPath, "A:\\FLOPPY.FLI");
    EXPECT_STREQ(BrowserMemory.directory, "\\");
}

TEST_F(DriveKeysTest, ADriveThatIsNotReadyShowsTheDialogAndChangesNothing) {
    Browse("down snap=before e snap=dialog space snap=after e snap=again space enter");
    const Screen before = Snapshot("before");
    const Screen dialog = Snapshot("dialog");
    const Screen after = Snapshot("after");
    const Screen again = Snapshot("again");
    EXPECT_EQ(dialog.Text(24, 12, 33), "Error - Press any key to continue");
    EXPECT_TRUE(dialog.AttributeRun(24, 12, 33, 0x74));
    EXPECT_EQ(dialog.Text(33, 13, 15), "Drive Not Ready");
    EXPECT_TRUE(dialog.AttributeRun(33, 13, 15, 0x70));
    EXPECT_EQ(dialog.Text(19, 10, 1), "\xDA");
    EXPECT_EQ(dialog.Text(61, 15, 1), "\xD9");
    EXPECT_EQ(dialog.Text(21, 11, 1), "\xDA");
    // Afterwards the listing, the window and the path line are as they were.
    EXPECT_EQ(after, before);
    EXPECT_EQ(again, dialog);  // the same drive fails the same way again
    EXPECT_STREQ(SelectedPath, "C:\\ONE.FLI");
    EXPECT_EQ(selector::CriticalErrorCode.load(), 0);
    EXPECT_EQ(platform::GetCurrentDrive(), 2);
}

TEST_F(DriveKeysTest, AChosenDriveThatHasGoneOpensOnThePlaceholder) {
    Browse("a down enter");
    ASSERT_STREQ(SelectedPath, "A:\\FLOPPY.FLI");
    std::filesystem::rename(tree.path() + "/a", tree.path() + "/a-away");
    // Not shown on entry; the user can still go to another drive.
    Browse("snap=entry enter");
    EXPECT_EQ(SelectedSize, -1);
    EXPECT_EQ(Snapshot("entry").Text(25, FirstListRow, 12), " -- NONE -- ");
    EXPECT_EQ(Snapshot("entry").Text(23, 19, 4), "A:\\ ");
    EXPECT_EQ(selector::CriticalErrorCode.load(), 2);
    Browse("c down enter");
    EXPECT_STREQ(SelectedPath, "C:\\ONE.FLI");
    EXPECT_EQ(platform::GetCurrentDrive(), 2);
}

// ---------------------------------------------------------------------------
// What the screen shows.

TEST_F(BrowseFilesTest, TheFirstScreen) {
    tree.MakeDir("ANIM");
    tree.Write("A.FLI", std::string(1234, 'a'));
    tree.Write("ZERO.FLI", "");
    tree.Write("LOCKED.FLI", "abc");
    chmod((tree.path() + "/LOCKED.FLI").c_str(), 0444);
    StartWithDrives("C=" + tree.path() + ";D=" + tree.path());
    Browse("snap=first down snap=second");
    const Screen first = Snapshot("first");
    // Title bar and frames.
    EXPECT_EQ(first.Text(22, 2, 37), selector_test::kTitle);
    EXPECT_EQ(first.Text(20, 6, 1), "\xDA");
    EXPECT_EQ(first.Attribute(20, 6), 0x7F);
    EXPECT_EQ(first.Text(60, 22, 1), "\xD9");
    EXPECT_EQ(first.Attribute(60, 22), 0x78);
    EXPECT_EQ(first.Text(22, 7, 1), "\xDA");
    EXPECT_EQ(first.Attribute(22, 7), 0x78);
    EXPECT_EQ(first.Text(58, 17, 1), "\xD9");
    EXPECT_EQ(first.Text(22, 18, 1), "\xDA");
    EXPECT_EQ(first.Text(58, 21, 1), "\xD9");
    // The highlighted directory row.
    EXPECT_EQ(first.Text(23, 8, 16), "\xFE ANIM          ");
    EXPECT_EQ(first.Attribute(23, 8), 0x3B);
    EXPECT_TRUE(first.AttributeRun(24, 8, 15, 0x3F));
    EXPECT_EQ(first.Text(42, 8, 16), "   Directory    ");
    EXPECT_TRUE(first.AttributeRun(42, 8, 16, 0x3F));
    // Files, read-only ones as any other.
    EXPECT_EQ(first.Text(23, 9, 16), "  A.FLI         ");
    EXPECT_TRUE(first.AttributeRun(23, 9, 16, 0x7F));
    EXPECT_EQ(first.Text(42, 9, 16), "           1,234");
    EXPECT_EQ(first.Text(23, 10, 16), "  LOCKED.FLI    ");
    EXPECT_EQ(first.Text(42, 10, 16), "               3");
    EXPECT_EQ(first.Text(23, 11, 16), "  ZERO.FLI      ");
    EXPECT_EQ(first.Text(42, 11, 16), std::string(16, ' '));
    // Rows beyond the last entry are shaded.
    for (int row = 12; row <= 16; ++row) {
        EXPECT_EQ(first.Text(23, row, 16), std::string(16, '\xB1')) << row;
        EXPECT_EQ(first.Text(42, row, 16), std::string(16, '\xB1')) << row;
        EXPECT_TRUE(first.AttributeRun(23, row, 16, 0x70));
        EXPECT_TRUE(first.AttributeRun(42, row, 16, 0x70));
    }
    // Path line, drives label and the offered letters.
    EXPECT_EQ(first.Text(23, 19, 35), "C:\\" + std::string(32, ' '));
    EXPECT_TRUE(first.AttributeRun(23, 19, 35, 0x7F));
    EXPECT_EQ(first.Text(23, 20, 11), "Drives:  CD");
    EXPECT_TRUE(first.AttributeRun(23, 20, 7, 0x70));
    EXPECT_TRUE(first.AttributeRun(32, 20, 2, 0x78));
    // The highlight moves with the cursor.
    const Screen second = Snapshot("second");
    EXPECT_EQ(second.Attribute(23, 8), 0x7B);
    EXPECT_TRUE(second.AttributeRun(24, 8, 15, 0x7F));
    EXPECT_TRUE(second.AttributeRun(23, 9, 16, 0x3F));
    EXPECT_TRUE(second.AttributeRun(42, 9, 16, 0x3F));
    // The screen beneath is back afterwards.
    EXPECT_EQ(selector_test::ScreenNow().Text(20, 6, 1), " ");
}

TEST_F(BrowseFilesTest, ThePlaceholderRowIsShaded) {
    StartOnTree();
    Browse("snap=empty");
    const Screen empty = Snapshot("empty");
    EXPECT_EQ(empty.Text(23, 8, 16), "   -- NONE --   ");
    EXPECT_TRUE(empty.AttributeRun(23, 8, 16, 0x3F));
    EXPECT_EQ(empty.Text(42, 8, 16), std::string(16, '\xB1'));
    EXPECT_TRUE(empty.AttributeRun(42, 8, 16, 0x70));
}

TEST_F(BrowseFilesTest, ANameWithBytesThatAreNotAsciiIsShownAndOpensUnderItsAlias) {
    tree.Write("caf\xC3\xA9 cr\xC3\xA8me.fli", "coffee");
    StartOnTree();
    Browse("snap=listed enter");
    EXPECT_EQ(Snapshot("listed").Text(25, 8, 12), "CAF_CR~1.FLI");
    EXPECT_STREQ(SelectedPath, "C:\\CAF_CR~1.FLI");
    EXPECT_EQ(SelectedSize, 6);
    const auto handle = platform::OpenForReading(SelectedPath);
    ASSERT_TRUE(handle.has_value());
    char bytes[8] = {};
    EXPECT_EQ(platform::ReadFile(*handle, bytes, 6), 6);
    EXPECT_STREQ(bytes, "coffee");
    platform::CloseFile(*handle);
}

// ---------------------------------------------------------------------------
// The path line.

TEST_F(BrowseFilesTest, DrawPathLineShortensFromTheFront) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"C:\\", "C:\\"},
        {"C:\\GRAPHICS\\ANIMATE\\FLIFILES\\DEMOS\\NEW", "C:\\...\\ANIMATE\\FLIFILES\\DEMOS\\NEW"},
        {"C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEF", "C:\\...\\ABCDEFGH\\ABCDEFGH\\ABCDEF"},
        {"C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDE", "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDE"},  // 35: whole
        {"D:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R",
         "D:\\...\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R"},
        {"C:\\ONE\\LONGNAME.EXT\\ANOTHER1.EXT\\TWO", "C:\\...\\ANOTHER1.EXT\\TWO"},
    };
    StartOnTree();
    for (const Case& c : cases) {
        // A long path first, so that the blanks of a shorter one are seen to clear it.
        selector::DrawPathLine("C:\\XXXXXXXX\\XXXXXXXX\\XXXXXXXX\\XXXXX");
        selector::DrawPathLine(c.path);
        const Screen screen = selector_test::ScreenNow();
        std::string expected = c.shown;
        ASSERT_LE(expected.size(), 35u);
        expected.resize(35, ' ');
        EXPECT_EQ(screen.Text(23, 19, 35), expected) << c.path;
        EXPECT_TRUE(screen.AttributeRun(23, 19, 35, 0x7F));
        EXPECT_EQ(screen.Text(22, 19, 1), " ") << "nothing before the line";
        EXPECT_EQ(screen.Text(58, 19, 1), " ") << "nothing after the line";
    }
}

TEST_F(BrowseFilesTest, TheDeepestDirectoryFitsEveryBuffer) {
    std::string host;
    for (int i = 0; i < 30; ++i) {
        host += "DDDDDDDD/";
        tree.Write(host + "ABCDEFGH.FLI", "deep");
    }
    StartOnTree();
    // Root: DDDDDDDD, ABCDEFGH.FLI; below: ., .., DDDDDDDD, ABCDEFGH.FLI. The
    // changes beyond the deepest directory that fits are refused.
    Browse("enter " + Repeat("down down enter", 30) + " snap=deepest down down down enter");
    std::string expected = "C:";
    for (int i = 0; i < 23; ++i) expected += "\\DDDDDDDD";
    EXPECT_EQ(std::string(SelectedPath), expected + "\\ABCDEFGH.FLI");
    EXPECT_EQ(std::string(BrowserMemory.directory), expected.substr(2));
    EXPECT_EQ(Snapshot("deepest").Text(23, 19, 35), "C:\\...\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD  ");
    // The next call goes back there.
    Browse("down down down enter");
    EXPECT_EQ(std::string(SelectedPath), expected + "\\ABCDEFGH.FLI");
}

// ---------------------------------------------------------------------------
// A remembered window in a listing that has become shorter.

TEST_F(BrowseFilesTest, ARememberedWindowIsBroughtBackInsideAShorterListing) {
    struct Case {
        const char* first_keys;  // over 20 files
        int files_left;
        const char* then;
        int top;
        int cursor;
    };
    const Case cases[] = {
        // The remembered entry has gone: the cursor goes to the last one.
        {"pgdn pgdn", 5, "", 0, 4},
        {"pgdn pgdn", 15, "", 6, 8},
        {"pgdn pgdn", 9, "", 0, 8},
        {"pgdn pgdn", 1, "", 0, 0},
        // It is still there: the window moves, the cursor stays on it.
        {"pgdn pgdn up up up up up up up up", 15, "", 6, 5},
        // The keys go on from there without leaving the listing.
        {"pgdn pgdn", 15, "down down", 6, 8},
        {"pgdn pgdn", 5, "down pgdn", 0, 4},
        {"pgdn pgdn", 15, "pgup", 0, 0},
        // The listing has not changed: the position is taken as it is.
        {"pgdn down", 20, "", 8, 1},
    };
    for (const Case& c : cases) {
        movarix_test::TempDir root;
        selector_test::MakeFilesIn(root, 20);
        movarix_test::ResetProgramState();
        StartWithDrives("C=" + root.path());
        Browse(std::string(c.first_keys) + " enter");
        for (int i = c.files_left + 1; i <= 20; ++i)
            std::filesystem::remove(root.path() + "/" + selector_test::FileName(i));
        Browse(std::string(c.then) + " enter");
        const std::string expected = "C:\\" + selector_test::FileName(c.top + c.cursor + 1);
        EXPECT_EQ(SelectedPath, expected) << c.first_keys << " / " << c.files_left << " / " << c.then;
        EXPECT_EQ(BrowserMemory.top, c.top) << c.first_keys << " / " << c.files_left << " / " << c.then;
        EXPECT_EQ(BrowserMemory.cursor, c.cursor) << c.first_keys << " / " << c.files_left << " / " << c.then;
    }
}

TEST_F(BrowseFilesTest, AnEmptiedDirectoryOffersOnlyThePlaceholder) {
    MakeFiles(20);
    StartOnTree();
    Browse("pgdn pgdn enter");
    for (int i = 1; i <= 20; ++i) std::filesystem::remove(tree.path() + "/" + selector_test::FileName(i));
    Browse("down pgdn end enter");
    EXPECT_EQ(SelectedSize, -1);
    EXPECT_STREQ(SelectedPath, " -- NONE -- ");
    EXPECT_EQ(BrowserMemory.top, 11);  // unchanged by a call that chose nothing
}

// ---------------------------------------------------------------------------
// The hook around the call.

void OwnHandler(platform::Registers& registers) { registers.ax = platform::CriticalFail; }

TEST_F(BrowseFilesTest, TheCriticalErrorVectorIsTheCallersAgainOnReturn) {
    MakeFiles(1);
    StartOnTree();
    platform::SetVector(platform::VectorCriticalError, &OwnHandler);
    Browse("enter");
    EXPECT_EQ(platform::GetVector(platform::VectorCriticalError), &OwnHandler);
    EXPECT_TRUE(selector::CriticalErrorHooked());
}

}  // namespace
