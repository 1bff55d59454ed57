// The entry table of the current directory, on fixture trees.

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
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %02X %d", DirectoryListing.name[i], DirectoryListing.attribute[i],
                      DirectoryListing.size[i]);
        lines.emplace_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

class ListDirectoryTest : public SelectorTest {};

TEST_F(ListDirectoryTest, FixtureTrees) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // a name ending in "/" is a directory
        Lines entries;
    };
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
        movarix_test::TempDir root;
        for (const std::string& file : c.files) {
            if (file.back() == '/') {
                root.MakeDir(file);
            } else if (file.back() == '=') {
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
    chmod((tree.path() + "/frozen.fli").c_str(), 0555);
    chmod((tree.path() + "/frozen").c_str(), 0555);
    chmod((tree.path() + "/locked.fli").c_str(), 0444);
    StartOnTree();
    // A directory nobody may write (a CD's, say) is still one the user can go into.
    EXPECT_EQ(Entries(selector::ListDirectory("*.fli")),
              (Lines{"FROZEN 10 0", "FROZEN.FLI 10 0", "PLAIN 10 0", "A.FLI 20 1", "LOCKED.FLI 21 1"}));
    chmod((tree.path() + "/frozen.fli").c_str(), 0755);
    chmod((tree.path() + "/frozen").c_str(), 0755);
}

TEST_F(ListDirectoryTest, TheTableHoldsTwoHundredEntries) {
    struct Case {
        int directories;
        int files;
        int listed_directories;
        int listed_files;
    };
    const Case cases[] = {{250, 10, 200, 0}, {150, 80, 150, 50}, {120, 80, 120, 80}, {0, 230, 0, 200}};
    for (const Case& c : cases) {
        movarix_test::TempDir root;
        for (int i = 0; i < c.directories; ++i) root.MakeDir("D" + std::to_string(1000 + i));
        for (int i = 0; i < c.files; ++i) root.Write("F" + std::to_string(1000 + i) + ".FLI", "x");
        StartWithDrives("C=" + root.path());
        // Whatever an earlier call left in the sentinel is put back.
        std::strcpy(DirectoryListing.name[selector::ListingSentinel], "STALE");
        DirectoryListing.size[selector::ListingSentinel] = 7;
        const std::uint16_t count = selector::ListDirectory("*.fli");
        EXPECT_EQ(count, c.listed_directories + c.listed_files) << c.directories << " and " << c.files;
        for (int i = 0; i < count; ++i) {
            const std::string expected = i < c.listed_directories
                                             ? "D" + std::to_string(1000 + i)
                                             : "F" + std::to_string(1000 + i - c.listed_directories) + ".FLI";
            ASSERT_STREQ(DirectoryListing.name[i], expected.c_str()) << "entry " << i;
        }
        EXPECT_STREQ(DirectoryListing.name[selector::ListingSentinel], selector::NoneName);
        EXPECT_EQ(DirectoryListing.size[selector::ListingSentinel], -1);
    }
}

TEST_F(ListDirectoryTest, AnEmptyListingReplacesADirectoryAtEntryZero) {
    tree.MakeDir("full/dir");
    tree.MakeDir("bare");
    StartOnTree();
    ASSERT_TRUE(platform::ChangeDirectory("\\FULL\\DIR"));
    ASSERT_EQ(selector::ListDirectory("*.fli"), 2);  // entry 0 is "." with attribute 10h
    ASSERT_TRUE(platform::ChangeDirectory("\\"));
    std::filesystem::remove_all(tree.path() + "/full");
    std::filesystem::remove_all(tree.path() + "/bare");
    EXPECT_EQ(selector::ListDirectory("*.fli"), 1);
    EXPECT_EQ(Entries(1), (Lines{" -- NONE --  00 -1"}));
}

TEST_F(ListDirectoryTest, NeitherMovesNorTouchesTheErrorCode) {
    tree.Write("sub/a.fli", "x");
    StartWithDrives("C=" + tree.path() + ";D=" + tree.path() + "/sub");
    ASSERT_TRUE(platform::ChangeDirectory("C:\\SUB"));
    platform::SelectDrive(3);
    selector::CriticalErrorCode.store(12);
    selector::ListDirectory("*.fli");
    EXPECT_EQ(platform::GetCurrentDrive(), 3);
    char directory[64];
    ASSERT_TRUE(platform::GetCurrentDirectory(3, directory, sizeof directory));
    EXPECT_STREQ(directory, "SUB");
    EXPECT_EQ(selector::CriticalErrorCode.load(), 12);
}

TEST_F(ListDirectoryTest, ADriveThatIsNotReadyListsThePlaceholderAndRecordsTheError) {
    StartWithDrives("C=" + tree.path() + ";E=" + tree.path() + "/missing");
    selector::HookCriticalError();
    platform::SelectDrive(4);
    EXPECT_EQ(selector::ListDirectory("*.fli"), 1);
    EXPECT_STREQ(DirectoryListing.name[0], selector::NoneName);
    EXPECT_EQ(selector::CriticalErrorCode.load(), 2);
    selector::UnhookCriticalError();
}

TEST_F(ListDirectoryTest, AFileOfFourGiBIsNoPlaceholder) {
    const std::string path = tree.Write("huge.fli", "");
    if (truncate(path.c_str(), off_t{0x100000000}) != 0) GTEST_SKIP() << "no sparse files here";
    StartOnTree();
    ASSERT_EQ(selector::ListDirectory("*.fli"), 1);
    EXPECT_STREQ(DirectoryListing.name[0], "HUGE.FLI");
    EXPECT_NE(DirectoryListing.size[0], selector::NoFileSize);
}

}  // namespace
