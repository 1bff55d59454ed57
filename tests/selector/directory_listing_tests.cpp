// The entry table of the current directory, on fixture trees.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "selector_test_support.h"

namespace {

using selector::DirectoryListing;
using selector_test::SelectorTest;

// The entries of the table up to the count, one "NAME attribute size" line each.
std::vector<std::string> Entries(int count) {
    std::vector<std::string> lines;
    // Reads the table as the last ListDirectory call left it, so that call must come first. The
    // sentinel lies at index count and is not included.
    for (int i = 0; i < count; ++i) {
        char line[64];
        // The attribute is in hex, 10 for a directory and 20 for a file, so a one-byte A.FLI gives
        // "A.FLI 20 1". The placeholder's name ends in a blank of its own, hence the two blanks
        // before its 00.
        std::snprintf(line, sizeof line, "%s %02X %d", DirectoryListing.name[i], DirectoryListing.attribute[i],
                      DirectoryListing.size[i]);
        lines.emplace_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// Starts no drives by itself, because the tests fill their tree first and then call StartOnTree or
// StartWithDrives.
class ListDirectoryTest : public SelectorTest {};

TEST_F(ListDirectoryTest, FixtureTrees) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // a name ending in "/" is a directory
        Lines entries;
    };
    // The pattern is given in lower case and must match in either case: c.FLI is listed, notes.txt
    // is not.
    const Case cases[] = {
        {"an empty root holds the placeholder", {}, {" -- NONE --  00 -1"}},
        {"directories first, then matching files, each in search order",
         {"zeta/", "b.fli", "alpha/", "a.fli", "notes.txt", "c.FLI"},
         {"ALPHA 10 0", "ZETA 10 0", "A.FLI 20 1", "B.FLI 20 1", "C.FLI 20 1"}},
        {"a directory that matches the pattern is listed once, among the directories",
         {"demo.fli/", "x.fli"},
         {"DEMO.FLI 10 0", "X.FLI 20 1"}},
        {"a file of size 0 stays apart from the placeholder", {"empty.fli="}, {"EMPTY.FLI 20 0"}},
        {"hidden files are not listed", {".secret.fli", "shown.fli"}, {"SHOWN.FLI 20 1"}},
        {"long and foreign names come as aliases",
         {"A long name.fli", "caf\xC3\xA9.fli"},
         {"ALONGN~1.FLI 20 1", "CAF_~1.FLI 20 1"}},
    };
    for (const Case& c : cases) {
        // A new root for each case, so that no entry of an earlier case can turn up in a later
        // listing.
        movarix_test::TempDir root;
        for (const std::string& file : c.files) {
            if (file.back() == '/') {
                root.MakeDir(file);
            } else if (file.back() == '=') {
                // A trailing "=" stands for an empty file and is cut off the name; "empty.fli="
                // creates empty.fli with 0 bytes.
                root.Write(file.substr(0, file.size() - 1), "");
            } else {
                root.Write(file, "x");
            }
        }
        StartWithDrives("C=" + root.path());
        const std::uint16_t count = selector::ListDirectory("*.fli");
        EXPECT_EQ(Entries(count), c.entries) << c.what;
    }
}

TEST_F(ListDirectoryTest, ASubdirectoryBeginsWithItsDotEntries) {
    tree.MakeDir("sub/inner");
    tree.Write("sub/clip.fli", "12345");
    tree.MakeDir("empty");
    StartOnTree();
    ASSERT_TRUE(platform::ChangeDirectory("\\EMPTY"));
    // The dot entries count as entries, so a subdirectory without files returns 2 and gets no
    // placeholder, unlike an empty root.
    EXPECT_EQ(Entries(selector::ListDirectory("*.fli")), (Lines{". 10 0", ".. 10 0"}));
    ASSERT_TRUE(platform::ChangeDirectory("\\SUB"));
    EXPECT_EQ(Entries(selector::ListDirectory("*.fli")), (Lines{". 10 0", ".. 10 0", "INNER 10 0", "CLIP.FLI 20 5"}));
}

TEST_F(ListDirectoryTest, ReadOnlyFilesAreListedAndUnwritableDirectoriesStayPlain) {
    tree.MakeDir("plain");
    tree.MakeDir("frozen.fli");
    tree.MakeDir("frozen");
    tree.Write("a.fli", "x");
    tree.Write("locked.fli", "x");
    // Taking away write permission is what sets the read-only bit: the file's 20 becomes 21, while
    // both directories must stay at 10.
    chmod((tree.path() + "/frozen.fli").c_str(), 0555);
    chmod((tree.path() + "/frozen").c_str(), 0555);
    chmod((tree.path() + "/locked.fli").c_str(), 0444);
    StartOnTree();
    // A directory nobody may write (a CD's, say) is still one the user can go into.
    EXPECT_EQ(Entries(selector::ListDirectory("*.fli")),
              (Lines{"FROZEN 10 0", "FROZEN.FLI 10 0", "PLAIN 10 0", "A.FLI 20 1", "LOCKED.FLI 21 1"}));
    // The directories get their write permission back before the fixture goes. The file needs no
    // such step, since removing it depends on the directory that holds it.
    chmod((tree.path() + "/frozen.fli").c_str(), 0755);
    chmod((tree.path() + "/frozen").c_str(), 0755);
}

// Every entry of a directory is listed, far beyond the 200 of old, in the
// same order: the directories, then the files; the sentinel right after.
TEST_F(ListDirectoryTest, TheTableHoldsEveryEntry) {
    struct Case {
        int directories;
        int files;
    };
    // The old limit of 200 is passed within the directories, within the files after 150
    // directories, and by files alone. The last case has one directory and no file, which must not
    // bring in the placeholder.
    const Case cases[] = {{250, 10}, {150, 80}, {0, 300}, {1, 0}};
    for (const Case& c : cases) {
        movarix_test::TempDir root;
        // Numbering from 1000 keeps four digits in each name, so that order by name is also order
        // by number.
        for (int i = 0; i < c.directories; ++i) root.MakeDir("D" + std::to_string(1000 + i));
        for (int i = 0; i < c.files; ++i) root.Write("F" + std::to_string(1000 + i) + ".FLI", "x");
        StartWithDrives("C=" + root.path());
        const std::uint16_t count = selector::ListDirectory("*.fli");
        // Stops the test on a wrong count, because the loop below uses the count to index the
        // table.
        ASSERT_EQ(count, c.directories + c.files) << c.directories << " and " << c.files;
        for (int i = 0; i < count; ++i) {
            // Files are numbered from 1000 again after the directories: with 250 directories,
            // entry 249 is D1249 and entry 250 is F1000.FLI.
            const std::string expected = i < c.directories ? "D" + std::to_string(1000 + i)
                                                           : "F" + std::to_string(1000 + i - c.directories) + ".FLI";
            ASSERT_STREQ(DirectoryListing.name[i], expected.c_str()) << "entry " << i;
        }
        EXPECT_FALSE(DirectoryListing.cut);
        EXPECT_STREQ(DirectoryListing.name[count], selector::NoneName) << "the sentinel";
        EXPECT_EQ(DirectoryListing.size[count], -1);
    }
}

// A directory of more entries than a 16-bit count holds is cut: its last
// row says so, and is no file. One of exactly that many is listed whole.
TEST_F(ListDirectoryTest, BeyondTheLargestCountTheLastRowSaysTheListIsCut) {
    movarix_test::TempDir root;
    root.MakeDir("A FOLDER");
    // The folder takes one place, so the loop makes one file fewer than the capacity. The last is
    // 165534.fli, which puts the capacity at 65,535, the largest 16-bit count.
    for (int i = 1; i < selector::ListingCapacity; ++i) {
        const int fd =
            open((root.path() + "/" + std::to_string(100000 + i) + ".fli").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Closed at once, as tens of thousands of open descriptors would exceed the limit of the
        // process.
        close(fd);
    }
    StartWithDrives("C=" + root.path());
    ASSERT_EQ(selector::ListDirectory("*.fli"), selector::ListingCapacity);
    EXPECT_FALSE(DirectoryListing.cut);
    EXPECT_STREQ(DirectoryListing.name[0], "AFOLDE~1");
    EXPECT_STREQ(DirectoryListing.name[selector::ListingCapacity - 1], "165534.FLI");

    // Both names sort behind the others, so the rows before the last keep their places and only
    // the end of the list changes.
    root.Write("999998.fli", "");
    root.Write("999999.fli", "");
    ASSERT_EQ(selector::ListDirectory("*.fli"), selector::ListingCapacity);
    EXPECT_TRUE(DirectoryListing.cut);
    // The mark takes the last row from 165534.FLI, so the last real entry is now 165533.FLI, one
    // row above it.
    EXPECT_STREQ(DirectoryListing.name[selector::ListingCapacity - 2], "165533.FLI");
    EXPECT_STREQ(DirectoryListing.name[selector::ListingCapacity - 1], selector::CutName);
    EXPECT_EQ(DirectoryListing.size[selector::ListingCapacity - 1], selector::NoFileSize);
    EXPECT_TRUE(selector::IsCutMark(selector::ListingCapacity - 1));
    // The sentinel needs a place even when the list is full, so the table has one row more than
    // the capacity.
    EXPECT_STREQ(DirectoryListing.name[selector::ListingCapacity], selector::NoneName) << "the sentinel";

    // In the browser the cut mark is the last row; Enter on it does nothing,
    // and the entry above it is chosen as any other, its window remembered.
    Browse(selector_test::Repeat("pgdn", 8200) + " enter up enter");
    // Page Down moves eight rows, and 8,200 of them make 65,600, more than the list holds, so the
    // first Enter falls on the mark. Up then leads to this file.
    EXPECT_STREQ(selector::SelectedPath, "C:\\165533.FLI");
    // The window shows nine rows, so its last position begins at 65,535 - 9 = 65,526; with the
    // cursor at 7 that is entry 65,533, just above the mark.
    EXPECT_EQ(selector::BrowserMemory.top, selector::ListingCapacity - 9);
    EXPECT_EQ(selector::BrowserMemory.cursor, 7);
    Browse("esc");
    EXPECT_EQ(selector::SelectedSize, -1) << "Escape still picks the sentinel";
    EXPECT_STREQ(selector::SelectedPath, selector::NoneName);
}

TEST_F(ListDirectoryTest, AnEmptyListingReplacesADirectoryAtEntryZero) {
    tree.MakeDir("full/dir");
    tree.MakeDir("bare");
    StartOnTree();
    ASSERT_TRUE(platform::ChangeDirectory("\\FULL\\DIR"));
    ASSERT_EQ(selector::ListDirectory("*.fli"), 2);  // entry 0 is "." with attribute 10h
    // The current directory has to move out of \FULL\DIR before that is deleted, and the root is
    // the place listed next.
    ASSERT_TRUE(platform::ChangeDirectory("\\"));
    std::filesystem::remove_all(tree.path() + "/full");
    std::filesystem::remove_all(tree.path() + "/bare");
    // The placeholder must overwrite the whole of entry 0: with the 10h of "." left in place it
    // would pass for a directory.
    EXPECT_EQ(selector::ListDirectory("*.fli"), 1);
    EXPECT_EQ(Entries(1), (Lines{" -- NONE --  00 -1"}));
}

TEST_F(ListDirectoryTest, NeitherMovesNorTouchesTheErrorCode) {
    tree.Write("sub/a.fli", "x");
    StartWithDrives("C=" + tree.path() + ";D=" + tree.path() + "/sub");
    ASSERT_TRUE(platform::ChangeDirectory("C:\\SUB"));
    // The current drive becomes D while C stands in \SUB, so a listing that changed either the
    // drive or a directory would show below.
    platform::SelectDrive(3);
    // A value other than 0, so that clearing the code would be noticed as well as overwriting it.
    selector::CriticalErrorCode.store(12);
    selector::ListDirectory("*.fli");
    EXPECT_EQ(platform::GetCurrentDrive(), 3);
    char directory[64];
    // Here 3 means C, as this call counts from 1, whereas the 3 given to SelectDrive is D.
    ASSERT_TRUE(platform::GetCurrentDirectory(3, directory, sizeof directory));
    EXPECT_STREQ(directory, "SUB");
    EXPECT_EQ(selector::CriticalErrorCode.load(), 12);
}

TEST_F(ListDirectoryTest, ADriveThatIsNotReadyListsThePlaceholderAndRecordsTheError) {
    StartWithDrives("C=" + tree.path() + ";E=" + tree.path() + "/missing");
    selector::HookCriticalError();
    platform::SelectDrive(4);
    // A failed search still returns 1, for the placeholder, so a caller learns of the failure from
    // the error code and not from the count.
    EXPECT_EQ(selector::ListDirectory("*.fli"), 1);
    EXPECT_STREQ(DirectoryListing.name[0], selector::NoneName);
    EXPECT_EQ(selector::CriticalErrorCode.load(), 2);
    selector::UnhookCriticalError();
}

TEST_F(ListDirectoryTest, AFileOfFourGiBIsNoPlaceholder) {
    const std::string path = tree.Write("huge.fli", "");
    // Extends the file without writing data, so it takes up hardly any disk space; where the file
    // system refuses, the test is skipped.
    if (truncate(path.c_str(), off_t{0x100000000}) != 0) GTEST_SKIP() << "no sparse files here";
    StartOnTree();
    ASSERT_EQ(selector::ListDirectory("*.fli"), 1);
    EXPECT_STREQ(DirectoryListing.name[0], "HUGE.FLI");
    // 4 GiB is 4,294,967,296, more than 32 bits hold. The test leaves open which size is stored,
    // as long as it is not the -1 that marks a row as no file.
    EXPECT_NE(DirectoryListing.size[0], selector::NoFileSize);
}

}  // namespace
