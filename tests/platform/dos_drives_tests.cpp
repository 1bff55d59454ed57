// DOS drives over the host file system, on fixture trees mapped as drives.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/dos_drives.h"
#include "platform/platform.h"
#include "test_machine.h"

namespace {

using movarix_test::MachineTest;
using movarix_test::TempDir;
using movarix_test::TestSettingsWithDrive;

constexpr std::uint8_t DriveC = 2;
constexpr std::uint8_t DriveD = 3;

// What a search gives, one "NAME attribute size" line an entry.
std::vector<std::string> Search(const char* pattern, std::uint8_t mask = platform::AttributeDirectory) {
    std::vector<std::string> found;
    platform::FindResult result;
    for (bool more = platform::FindFirst(pattern, mask, result); more; more = platform::FindNext(result)) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %02X %u", result.name, result.attribute, result.size);
        found.emplace_back(line);
    }
    return found;
}

std::string CurrentDirectory(std::uint8_t drive = 0) {
    char buffer[256];
    if (!platform::GetCurrentDirectory(drive, buffer, sizeof buffer)) return "<failed>";
    return buffer;
}

std::string ReadWhole(const char* dos_path) {
    const auto handle = platform::OpenForReading(dos_path);
    if (!handle) return "<cannot open>";
    char buffer[256];
    const std::uint16_t got = platform::ReadFile(*handle, buffer, sizeof buffer);
    platform::CloseFile(*handle);
    return std::string(buffer, got);
}

// The critical errors raised, by their code in DI; answers as told.
std::vector<std::uint16_t> g_critical_codes;
std::uint8_t g_critical_answer = platform::CriticalFail;
std::string g_insert_disk;  // made before the handler answers Retry
void RecordingHandler(platform::Registers& registers) {
    g_critical_codes.push_back(registers.di);
    if (g_critical_answer == platform::CriticalRetry) std::filesystem::create_directories(g_insert_disk);
    registers.ax = static_cast<std::uint16_t>((registers.ax & 0xFF00) | g_critical_answer);
    g_critical_answer = platform::CriticalFail;
}

class DosDrivesTest : public MachineTest {
protected:
    DosDrivesTest() {
        tree.Write("b.fli", "bee");
        tree.Write("A.FLI", "ay");
        tree.Write("long name.fli", "long");
        tree.Write(".hidden.fli", "secret");
        tree.Write("notes.txt", "text");
        tree.Write("My Directory/inner.fli", "inner");
        tree.Write("sub/x.fli", "ex");
        Restart(TestSettingsWithDrive('D', tree.path()));
        platform::SelectDrive(DriveD);
        g_critical_codes.clear();
        g_critical_answer = platform::CriticalFail;
    }
    TempDir tree;
};

TEST_F(DosDrivesTest, SearchGivesSortedShortNamesAndDotEntriesOnlyBelowTheRoot) {
    // Byte-wise order of the host names: capitals before small letters.
    EXPECT_EQ(Search("*.*"), (std::vector<std::string>{"A.FLI 20 2", "MYDIRE~1 10 0", "B.FLI 20 3", "LONGNA~1.FLI 20 4",
                                                       "NOTES.TXT 20 4", "SUB 10 0"}));
    EXPECT_EQ(Search("*.fli"), (std::vector<std::string>{"A.FLI 20 2", "B.FLI 20 3", "LONGNA~1.FLI 20 4"}));
    EXPECT_EQ(Search("?.FLI"), (std::vector<std::string>{"A.FLI 20 2", "B.FLI 20 3"}));
    ASSERT_TRUE(platform::ChangeDirectory("SUB"));
    EXPECT_EQ(Search("*.*"), (std::vector<std::string>{". 10 0", ".. 10 0", "X.FLI 20 2"}));
    EXPECT_EQ(Search("*.fli"), (std::vector<std::string>{"X.FLI 20 2"}));
    EXPECT_EQ(Search("D:\\MYDIRE~1\\*.*"), (std::vector<std::string>{". 10 0", ".. 10 0", "INNER.FLI 20 5"}));
}

TEST_F(DosDrivesTest, AttributesFollowTheHostEntry) {
    tree.Write("locked.fli", "x");
    chmod((tree.path() + "/locked.fli").c_str(), 0444);
    tree.MakeDir("frozen.fli");
    chmod((tree.path() + "/frozen.fli").c_str(), 0555);
    tree.MakeDir(".config");
    struct Case {
        const char* pattern;
        std::uint8_t mask;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"LOCKED.FLI", platform::AttributeDirectory, {"LOCKED.FLI 21 1"}},
        {"FROZEN.FLI", platform::AttributeDirectory, {"FROZEN.FLI 10 0"}},  // directories are never read-only
        {"FROZEN.FLI", 0, {}},                                              // directories only with 10h in the mask
        {"SUB", platform::AttributeDirectory, {"SUB 10 0"}},
        {"HIDDEN~1.FLI", platform::AttributeDirectory, {}},  // dot-files are hidden
        {"HIDDEN~1.FLI", platform::AttributeDirectory | platform::AttributeHidden, {"HIDDEN~1.FLI 22 6"}},
        {"CONFIG~1", platform::AttributeDirectory | platform::AttributeHidden, {"CONFIG~1 12 0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(c.pattern, c.mask), c.found) << c.pattern;
    chmod((tree.path() + "/frozen.fli").c_str(), 0755);
}

TEST_F(DosDrivesTest, AliasesAreResolvedOnOpenAndChangeDirectory) {
    EXPECT_EQ(ReadWhole("D:\\LONGNA~1.FLI"), "long");
    EXPECT_EQ(ReadWhole("d:/longna~1.fli"), "long");
    EXPECT_EQ(ReadWhole("D:\\MYDIRE~1\\INNER.FLI"), "inner");
    EXPECT_EQ(ReadWhole("D:\\long name.fli"), "<cannot open>");  // host names are not DOS names
    EXPECT_EQ(ReadWhole("D:\\SUB"), "<cannot open>");
    ASSERT_TRUE(platform::ChangeDirectory("\\MYDIRE~1"));
    EXPECT_EQ(CurrentDirectory(), "MYDIRE~1");
    EXPECT_EQ(ReadWhole("INNER.FLI"), "inner");
    EXPECT_EQ(ReadWhole("..\\B.FLI"), "bee");
    EXPECT_TRUE(platform::ChangeDirectory(".."));
    EXPECT_EQ(CurrentDirectory(), "");
    EXPECT_FALSE(platform::ChangeDirectory(".."));  // a root has no parent
    EXPECT_FALSE(platform::ChangeDirectory("NOTES.TXT"));
    EXPECT_FALSE(platform::ChangeDirectory("NOWHERE"));
    EXPECT_FALSE(platform::ChangeDirectory(""));
    EXPECT_EQ(CurrentDirectory(), "");
}

TEST_F(DosDrivesTest, EveryDriveKeepsItsOwnCurrentDirectory) {
    tree.Write("sub/deeper/y.fli", "why");
    platform::SelectDrive(DriveC);
    const std::string c_directory = CurrentDirectory();
    ASSERT_TRUE(platform::ChangeDirectory("D:\\SUB\\DEEPER"));
    EXPECT_EQ(platform::GetCurrentDrive(), DriveC);
    EXPECT_EQ(CurrentDirectory(), c_directory);
    EXPECT_EQ(CurrentDirectory(DriveD + 1), "SUB\\DEEPER");
    platform::SelectDrive(DriveD);
    EXPECT_EQ(CurrentDirectory(), "SUB\\DEEPER");
    EXPECT_EQ(ReadWhole("Y.FLI"), "why");
    EXPECT_EQ(ReadWhole("\\A.FLI"), "ay");
}

TEST_F(DosDrivesTest, TheHostCIsTheRootWithTheWorkingDirectoryCurrent) {
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.working_directory = tree.path() + "/sub";
    Restart(settings);
    EXPECT_EQ(platform::GetCurrentDrive(), DriveC);
    EXPECT_EQ(ReadWhole("X.FLI"), "ex");
    const std::string directory = CurrentDirectory();
    ASSERT_NE(directory, "<failed>");
    EXPECT_EQ(directory.substr(directory.size() - 4), "\\SUB");
    // Not a drive of its own: D: is not present, and the probe leaves C current.
    platform::SelectDrive(DriveD);
    EXPECT_EQ(platform::GetCurrentDrive(), DriveC);
    ASSERT_TRUE(platform::ChangeDirectory("\\"));
    EXPECT_EQ(CurrentDirectory(), "");
    EXPECT_EQ(Search("..").size(), 0u);
}

TEST_F(DosDrivesTest, AMissingMappedDriveIsPresentButNotReady) {
    for (const std::string& where : {tree.path() + "/gone", tree.path() + "/notes.txt"}) {
        Restart(TestSettingsWithDrive('E', where));
        platform::SetVector(platform::VectorCriticalError, &RecordingHandler);
        g_critical_codes.clear();
        // The probe: selecting it works, as DOS selects a drive without touching it.
        platform::SelectDrive(4);
        EXPECT_EQ(platform::GetCurrentDrive(), 4) << where;
        EXPECT_TRUE(g_critical_codes.empty());
        // The first operation on it raises the critical error and fails.
        EXPECT_EQ(CurrentDirectory(), "<failed>");
        EXPECT_EQ(Search("*.*").size(), 0u);
        EXPECT_FALSE(platform::ChangeDirectory("\\"));
        EXPECT_FALSE(platform::OpenForReading("E:\\A.FLI").has_value());
        EXPECT_EQ(g_critical_codes, (std::vector<std::uint16_t>{2, 2, 2, 2})) << where;
        // The other drives go on as before.
        platform::SelectDrive(DriveC);
        EXPECT_NE(CurrentDirectory(), "<failed>");
        EXPECT_EQ(g_critical_codes.size(), 4u);
    }
}

TEST_F(DosDrivesTest, ARetryAnswerTriesTheDriveAgain) {
    Restart(TestSettingsWithDrive('E', tree.path() + "/later"));
    platform::SetVector(platform::VectorCriticalError, &RecordingHandler);
    g_critical_codes.clear();
    platform::SelectDrive(4);
    g_insert_disk = tree.path() + "/later";
    g_critical_answer = platform::CriticalRetry;
    EXPECT_EQ(CurrentDirectory(), "");
    EXPECT_EQ(g_critical_codes, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(Search("*.*"), (std::vector<std::string>{}));
}

std::vector<std::int64_t> g_retry_times;
void RetryThriceHandler(platform::Registers& registers) {
    g_retry_times.push_back(platform::CurrentMachine().NowNs());
    const std::uint8_t answer = g_retry_times.size() <= 3 ? platform::CriticalRetry : platform::CriticalFail;
    registers.ax = static_cast<std::uint16_t>((registers.ax & 0xFF00) | answer);
}

TEST_F(DosDrivesTest, RetriesOfADriveThatStaysNotReadyWaitBetweenTries) {
    Restart(TestSettingsWithDrive('E', tree.path() + "/never"));
    platform::SetVector(platform::VectorCriticalError, &RetryThriceHandler);
    g_retry_times.clear();
    platform::SelectDrive(4);
    EXPECT_EQ(CurrentDirectory(), "<failed>");
    ASSERT_EQ(g_retry_times.size(), 4u);
    for (std::size_t i = 1; i < g_retry_times.size(); ++i) {
        EXPECT_GT(g_retry_times[i], g_retry_times[i - 1]) << "try " << i + 1 << " came without a wait";
    }
}

TEST_F(DosDrivesTest, TheSystemHandlerFailsTheOperation) {
    Restart(TestSettingsWithDrive('E', tree.path() + "/gone"));
    platform::SelectDrive(4);
    EXPECT_EQ(CurrentDirectory(), "<failed>");
    EXPECT_EQ(Search("*.*").size(), 0u);
}

TEST_F(DosDrivesTest, ChangeDirectoryRefusesAPathTooLongForTheProgramsBuffers) {
    // DEEP and 23 components of eight characters take 211 characters; one more would take 220.
    std::string host;
    for (int i = 0; i < 30; ++i) host += "dddddddd/";
    tree.Write("deep/" + host + "f.fli", "deep");
    ASSERT_TRUE(platform::ChangeDirectory("\\DEEP"));
    int depth = 1;
    while (platform::ChangeDirectory("DDDDDDDD")) ++depth;
    const std::string directory = CurrentDirectory();
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(directory.size(), 4 + 23 * 9u);
    EXPECT_LE(directory.size(), platform::DosDrives::MaxDirectoryLength);
    // A buffer too short for the directory is refused whole.
    char small[8] = "junk";
    EXPECT_FALSE(platform::GetCurrentDirectory(0, small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST_F(DosDrivesTest, AWorkingDirectoryTooDeepStartsAtTheDeepestAncestorThatFits) {
    std::string host;
    for (int i = 0; i < 40; ++i) host += "/dddddddd";
    tree.MakeDir(host.substr(1));
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.working_directory = tree.path() + host;
    Restart(settings);
    // The fixture lies in the system's temporary directory, whose other
    // entries (other tests' fixtures) decide its alias, so the test looks at
    // the shape of the path: some way down the fixture, as deep as fits.
    const std::string directory = CurrentDirectory();
    ASSERT_NE(directory, "<failed>");
    EXPECT_LE(directory.size(), platform::DosDrives::MaxDirectoryLength);
    EXPECT_GT(directory.size() + 9, platform::DosDrives::MaxDirectoryLength);
    const std::string levels = "\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD";
    EXPECT_EQ(directory.substr(directory.size() - levels.size()), levels);
    EXPECT_FALSE(platform::ChangeDirectory("DDDDDDDD"));
    EXPECT_EQ(Search("DDDDDDDD"), (std::vector<std::string>{"DDDDDDDD 10 0"}));
}

TEST_F(DosDrivesTest, FilesOf4GiBAndMoreNeverReportTheNoFileSize) {
    struct Case {
        const char* name;
        off_t host_size;
        const char* found;
    };
    const Case cases[] = {
        {"FFFFFFFE.FLI", off_t{0xFFFFFFFE}, "FFFFFFFE.FLI 20 4294967294"},
        {"FFFFFFFF.FLI", off_t{0xFFFFFFFF}, "FFFFFFFF.FLI 20 4294967294"},
        {"4GIB.FLI", off_t{0x100000000}, "4GIB.FLI 20 4294967294"},
        {"8GIB.FLI", off_t{0x1FFFFFFFF}, "8GIB.FLI 20 4294967294"},
    };
    for (const Case& c : cases) {
        const std::string path = tree.Write(c.name, "");
        if (truncate(path.c_str(), c.host_size) != 0) GTEST_SKIP() << "no sparse files here";
        EXPECT_EQ(Search(c.name), (std::vector<std::string>{c.found}));
        std::filesystem::remove(path);
    }
}

TEST_F(DosDrivesTest, SearchesUseAFixedRingOfSlots) {
    // Many searches left unfinished, as a caller that stops early leaves them.
    platform::FindResult first;
    ASSERT_TRUE(platform::FindFirst("*.*", platform::AttributeDirectory, first));
    for (int i = 0; i < 10000; ++i) {
        platform::FindResult abandoned;
        ASSERT_TRUE(platform::FindFirst("*.*", platform::AttributeDirectory, abandoned));
    }
    // The oldest has been forgotten, cleanly; the newest still go on.
    EXPECT_FALSE(platform::FindNext(first));
    platform::FindResult outer, inner;
    ASSERT_TRUE(platform::FindFirst("*.FLI", platform::AttributeDirectory, outer));
    ASSERT_TRUE(platform::FindFirst("S*.*", platform::AttributeDirectory, inner));
    EXPECT_STREQ(outer.name, "A.FLI");
    EXPECT_TRUE(platform::FindNext(outer));
    EXPECT_STREQ(outer.name, "B.FLI");
    EXPECT_FALSE(platform::FindNext(inner));
    EXPECT_TRUE(platform::FindNext(outer));
    EXPECT_STREQ(outer.name, "LONGNA~1.FLI");
    EXPECT_FALSE(platform::FindNext(outer));
    EXPECT_FALSE(platform::FindNext(outer));
    platform::FindResult never;
    EXPECT_FALSE(platform::FindNext(never));
}

TEST_F(DosDrivesTest, ADirectoryThatVanishesGivesWayToItsParent) {
    ASSERT_TRUE(platform::ChangeDirectory("\\SUB"));
    platform::FindResult result;
    ASSERT_TRUE(platform::FindFirst("*.*", platform::AttributeDirectory, result));  // "."
    std::filesystem::remove_all(tree.path() + "/sub");
    // The search was taken before; what has gone since is passed over.
    ASSERT_TRUE(platform::FindNext(result));
    EXPECT_STREQ(result.name, "..");
    EXPECT_FALSE(platform::FindNext(result));
    EXPECT_EQ(CurrentDirectory(), "");
    EXPECT_EQ(Search("S*.*").size(), 0u);
    EXPECT_EQ(Search("A.FLI").size(), 1u);
}

TEST_F(DosDrivesTest, AnUnreadableDirectoryStillOffersTheWayBack) {
    ASSERT_TRUE(platform::ChangeDirectory("\\SUB"));
    const std::string host = tree.path() + "/sub";
    chmod(host.c_str(), 0);
    if (access(host.c_str(), R_OK) == 0) {
        chmod(host.c_str(), 0755);
        GTEST_SKIP() << "permissions do not hold for this user";
    }
    EXPECT_EQ(Search("*.*"), (std::vector<std::string>{". 10 0", ".. 10 0"}));
    EXPECT_TRUE(platform::ChangeDirectory(".."));
    EXPECT_FALSE(platform::ChangeDirectory("SUB"));
    chmod(host.c_str(), 0755);
}

TEST_F(DosDrivesTest, AMalformedDriveMapLeavesOutOnlyTheBadItems) {
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.drive_map = "D;=/x;1=/y;;e=" + tree.path() + "/sub";
    Restart(settings);
    for (std::uint8_t drive : {std::uint8_t{0}, std::uint8_t{1}, DriveD}) {
        platform::SelectDrive(drive);
        EXPECT_EQ(platform::GetCurrentDrive(), DriveC);
    }
    platform::SelectDrive(4);
    EXPECT_EQ(platform::GetCurrentDrive(), 4);
    EXPECT_EQ(Search("*.*"), (std::vector<std::string>{"X.FLI 20 2"}));
}

// A mapped folder that is missing or not a folder, and a letter given twice,
// are each named in one sentence at start; the drive is still offered.
TEST_F(DosDrivesTest, TheDriveMapWarnsOfMissingFoldersAndTwiceMappedLetters) {
    struct Case {
        std::string drive_map;
        std::string warnings;
    };
    const Case cases[] = {
        {"D=" + tree.path(), ""},
        {"E=" + tree.path() + "/gone",
         "movarix: MOVARIX_DRIVES: the folder " + tree.path() + "/gone of E: does not exist, so E: is not ready\n"},
        {"E=" + tree.path() + "/notes.txt",
         "movarix: MOVARIX_DRIVES: " + tree.path() + "/notes.txt of E: is not a folder, so E: is not ready\n"},
        {"d=" + tree.path() + ";D=" + tree.path() + "/sub",
         "movarix: MOVARIX_DRIVES maps D: more than once; the last, \"D=" + tree.path() + "/sub\", holds\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive_map);
        platform::MachineSettings settings = movarix_test::TestSettings();
        settings.drive_map = c.drive_map;
        ::testing::internal::CaptureStderr();
        Restart(settings);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warnings);
        // Every mapped drive is offered, ready or not.
        const auto drive = static_cast<std::uint8_t>((c.drive_map[0] & ~0x20) - 'A');
        platform::SelectDrive(drive);
        EXPECT_EQ(platform::GetCurrentDrive(), drive);
    }
}

// Starting in a folder picks the drive whose root holds it, deepest root
// first, and a file there is named by its full DOS path.
TEST_F(DosDrivesTest, StartingInAFolderFindsItsDriveAndItsFilesDosPaths) {
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.drive_map = "C=" + tree.path() + ";D=" + tree.path() + "/My Directory";
    Restart(settings);
    platform::DosDrives& drives = machine().drives();
    ASSERT_TRUE(drives.StartIn(tree.path() + "/sub/"));
    EXPECT_EQ(platform::GetCurrentDrive(), DriveC);
    EXPECT_EQ(CurrentDirectory(), "SUB");
    EXPECT_EQ(drives.DosPathOf(tree.path() + "/sub", "x.fli").value_or("<none>"), "C:\\SUB\\X.FLI");
    EXPECT_FALSE(drives.DosPathOf(tree.path() + "/sub", "missing.fli"));
    EXPECT_FALSE(drives.DosPathOf(tree.path(), "notes.txt")) << "not the current directory";

    ASSERT_TRUE(drives.StartIn(tree.path() + "/My Directory"));
    EXPECT_EQ(platform::GetCurrentDrive(), DriveD);
    EXPECT_EQ(CurrentDirectory(), "");
    EXPECT_EQ(drives.DosPathOf(tree.path() + "/My Directory", "inner.fli").value_or("<none>"), "D:\\INNER.FLI");

    ASSERT_TRUE(drives.StartIn(tree.path()));
    EXPECT_EQ(drives.DosPathOf(tree.path(), "long name.fli").value_or("<none>"), "C:\\LONGNA~1.FLI");
    EXPECT_FALSE(drives.StartIn("/")) << "no drive holds the host's root";

    // A folder deeper than a DOS path can show starts at its deepest ancestor
    // that fits, and its files cannot be named.
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "/dddddddd";
    tree.Write(deep.substr(1) + "/deep.fli", "x");
    ASSERT_TRUE(drives.StartIn(tree.path() + deep));
    EXPECT_EQ(platform::GetCurrentDrive(), DriveC);
    const std::string directory = CurrentDirectory();
    EXPECT_LE(directory.size(), platform::DosDrives::MaxDirectoryLength);
    EXPECT_GT(directory.size() + 9, platform::DosDrives::MaxDirectoryLength);
    EXPECT_FALSE(drives.DosPathOf(tree.path() + deep, "deep.fli"));
}

// A host path is found as the kernel finds it: ".." after a link leaves the
// folder the link leads to, and a backslash is part of a host name, not a
// separator, so such a folder is started in and such a file listed and opened.
TEST_F(DosDrivesTest, HostPathsAreResolvedAsTheKernelDoesAndKeepTheirBackslashes) {
    tree.Write("real/inner/keep.txt", "k");
    tree.Write("real/R.FLI", "real");
    tree.Write("dir\\x.fli/in.fli", "in");
    tree.Write("dir\\x.fli/a\\b.fli", "ab");
    tree.MakeDir("odd");
    ASSERT_EQ(symlink("../real/inner", (tree.path() + "/odd/tolink").c_str()), 0);
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.drive_map = "C=" + tree.path() + ";E=" + tree.path() + "/dir\\x.fli";
    ::testing::internal::CaptureStderr();
    Restart(settings);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "E: is a folder that is there";
    platform::DosDrives& drives = machine().drives();

    struct Case {
        std::string folder;  // host folder to start in, below the tree
        const char* file;    // host name of a file there
        std::uint8_t drive;
        const char* directory;
        const char* dos_path;
    };
    const Case cases[] = {
        {"/odd/tolink/..", "R.FLI", DriveC, "REAL", "C:\\REAL\\R.FLI"},
        {"/odd/tolink/../inner", "keep.txt", DriveC, "REAL\\INNER", "C:\\REAL\\INNER\\KEEP.TXT"},
        {"/odd/tolink", "keep.txt", DriveC, "REAL\\INNER", "C:\\REAL\\INNER\\KEEP.TXT"},
        {"/dir\\x.fli", "a\\b.fli", 4, "", "E:\\A_B~1.FLI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(drives.StartIn(tree.path() + c.folder));
        EXPECT_EQ(platform::GetCurrentDrive(), c.drive);
        EXPECT_EQ(CurrentDirectory(), c.directory);
        std::string reason;
        EXPECT_EQ(drives.DosPathOf(tree.path() + c.folder, c.file, &reason).value_or(reason), c.dos_path);
    }

    // Through C: the folder with a backslash is one folder with an alias of
    // its own, and its files open under the names the listing shows.
    ASSERT_TRUE(drives.StartIn(tree.path()));
    EXPECT_EQ(Search("DIR*.*"), (std::vector<std::string>{"DIR_X~1.FLI 10 0"}));
    ASSERT_TRUE(platform::ChangeDirectory("DIR_X~1.FLI"));
    EXPECT_EQ(Search("*.FLI"), (std::vector<std::string>{"A_B~1.FLI 20 2", "IN.FLI 20 2"}));
    EXPECT_EQ(ReadWhole("A_B~1.FLI"), "ab");
    EXPECT_EQ(ReadWhole("C:\\DIR_X~1.FLI\\IN.FLI"), "in");
}

// When a file of the starting folder has no DOS path, the reason says why.
TEST_F(DosDrivesTest, AFileWithoutADosPathSaysWhy) {
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.drive_map = "C=" + tree.path();
    Restart(settings);
    platform::DosDrives& drives = machine().drives();
    const std::string real = std::filesystem::canonical(tree.path()).string();
    std::string reason;
    ASSERT_TRUE(drives.StartIn(tree.path() + "/sub", &reason));
    EXPECT_EQ(reason, "");
    EXPECT_FALSE(drives.DosPathOf(tree.path() + "/sub", "missing.fli", &reason));
    EXPECT_EQ(reason, real + "/sub/missing.fli is gone (No such file or directory)");

    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "/dddddddd";
    tree.Write(deep.substr(1) + "/deep.fli", "x");
    reason.clear();
    ASSERT_TRUE(drives.StartIn(tree.path() + deep, &reason));
    EXPECT_EQ(reason, "") << "only too deep: the deepest ancestor that fits, as for a folder";
    EXPECT_FALSE(drives.DosPathOf(tree.path() + deep, "deep.fli", &reason));
    EXPECT_EQ(reason, "its folder lies too deep for a DOS path");
}

// A folder on the way that cannot be read stops the start there, and says so.
TEST_F(DosDrivesTest, AFolderOnTheWayThatCannotBeReadStopsTheStartAndSaysWhy) {
    platform::MachineSettings settings = movarix_test::TestSettings();
    settings.drive_map = "C=" + tree.path();
    Restart(settings);
    platform::DosDrives& drives = machine().drives();
    const std::string real = std::filesystem::canonical(tree.path()).string();
    const std::string sub = tree.path() + "/sub";
    chmod(sub.c_str(), 0311);
    if (access(sub.c_str(), R_OK) == 0) {
        chmod(sub.c_str(), 0755);
        GTEST_SKIP() << "permissions do not hold for this user";
    }
    tree.MakeDir("sub/inner");
    std::string reason;
    EXPECT_TRUE(drives.StartIn(sub + "/inner", &reason));
    chmod(sub.c_str(), 0755);
    EXPECT_EQ(reason, "the folder " + real + "/sub cannot be read (Permission denied)");
    EXPECT_EQ(CurrentDirectory(), "SUB");
}

}  // namespace

// The names a listing showed are the names the directory is known by until
// the next listing, whatever has been created there since.
TEST_F(DosDrivesTest, ANameOpensTheEntryItWasListedFor) {
    ASSERT_EQ(Search("LONG*.*"), (std::vector<std::string>{"LONGNA~1.FLI 20 4"}));
    ASSERT_EQ(Search("MYDIRE~1"), (std::vector<std::string>{"MYDIRE~1 10 0"}));
    ASSERT_TRUE(platform::ChangeDirectory("MYDIRE~1"));
    // Both sort before the listed ones, so a fresh naming gives them ~1.
    tree.Write("long naa.fli", "newer");
    tree.MakeDir("My Directoraa");
    EXPECT_EQ(ReadWhole("D:\\LONGNA~1.FLI"), "long");
    EXPECT_EQ(CurrentDirectory(), "MYDIRE~1");
    EXPECT_EQ(ReadWhole("INNER.FLI"), "inner");
    ASSERT_TRUE(platform::ChangeDirectory("\\"));
    ASSERT_TRUE(platform::ChangeDirectory("MYDIRE~1"));
    EXPECT_EQ(ReadWhole("INNER.FLI"), "inner");
    ASSERT_TRUE(platform::ChangeDirectory("\\"));

    // A name no listing gave is looked up afresh.
    EXPECT_EQ(ReadWhole("D:\\LONGNA~2.FLI"), "long");
    // A fresh listing names things afresh.
    EXPECT_EQ(Search("LONG*.*"), (std::vector<std::string>{"LONGNA~1.FLI 20 5", "LONGNA~2.FLI 20 4"}));
    EXPECT_EQ(ReadWhole("D:\\LONGNA~1.FLI"), "newer");
    EXPECT_EQ(ReadWhole("D:\\LONGNA~2.FLI"), "long");

    // The entry a listed name stood for is gone: the name opens nothing,
    // not the entry that would take the name now.
    std::filesystem::remove(tree.path() + "/long naa.fli");
    tree.Write("long nab.fli", "newest");
    EXPECT_EQ(ReadWhole("D:\\LONGNA~1.FLI"), "<cannot open>");
    EXPECT_EQ(ReadWhole("D:\\LONGNA~2.FLI"), "long");
}

TEST_F(DosDrivesTest, ASearchForDirectoriesAloneLeavesOutEveryFile) {
    tree.MakeDir("frozen.fli");
    chmod((tree.path() + "/frozen.fli").c_str(), 0555);
    std::vector<std::string> found;
    platform::FindResult result;
    for (bool more = platform::FindFirst("*.*", platform::AttributeDirectory, result, platform::AttributeDirectory);
         more; more = platform::FindNext(result)) {
        found.emplace_back(result.name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"MYDIRE~1", "FROZEN.FLI", "SUB"}));
    chmod((tree.path() + "/frozen.fli").c_str(), 0755);
}

// A host that asks for a break at its second look at the input (the first is
// the search's own start).
class BreakingHost : public platform::headless::HeadlessHost {
public:
    void PumpInput(platform::HostPort& port) override {
        if (++looks_ == 2) port.RequestBreak();
    }
    int looks() const { return looks_; }

private:
    int looks_ = 0;
};

TEST(DosDrivesBreakTest, ABreakWhileABigFolderIsReadEndsTheSearch) {
    const TempDir folder;
    for (int i = 0; i < 2 * static_cast<int>(platform::DosDrives::EntriesBetweenBreakLooks); ++i) {
        const std::string path = folder.path() + "/take " + std::to_string(i) + ".fli";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    BreakingHost host;
    host.SetExitWhenExhausted(false);
    host.SetCostPerClockRead(1'000'000);  // longer than the machine waits between looks
    platform::Machine machine(host, TestSettingsWithDrive('D', folder.path()));
    platform::ScopedMachine scope(machine);
    platform::SelectDrive(DriveD);
    platform::FindResult result;
    EXPECT_FALSE(platform::FindFirst("*.*", platform::AttributeDirectory, result));
    EXPECT_TRUE(machine.keyboard().BreakRequested());
    EXPECT_EQ(host.looks(), 2);
    // Once a break has been asked for, no search starts.
    EXPECT_FALSE(platform::FindFirst("TAKE~1.FLI", platform::AttributeDirectory, result));
}

TEST_F(DosDrivesTest, ABreakEndsASearchUnderWay) {
    platform::FindResult result;
    ASSERT_TRUE(platform::FindFirst("*.*", platform::AttributeDirectory, result));
    machine().RequestBreak();
    EXPECT_FALSE(platform::FindNext(result));
}

// The drives alone, on a link that keeps what they ask of it in order: what
// a whole machine cannot show, when each wait and each look comes.
struct KeptLink final : platform::DriveLink {
    std::vector<std::string> calls;
    std::vector<std::uint8_t> answers;  // to the critical errors in turn; Fail once spent
    std::function<void()> during_halt;
    int services = 0;
    int break_at_service = 0;  // the service at which a break comes; 0: none
    bool break_requested = false;

    void Notice(const std::string& text) override { calls.push_back("notice " + text); }
    std::uint8_t RaiseCriticalError(std::uint16_t code) override {
        calls.push_back("critical " + std::to_string(code));
        if (answers.empty()) return platform::CriticalFail;
        const std::uint8_t answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void Halt() override {
        calls.push_back("halt");
        if (during_halt) during_halt();
    }
    void Service() override {
        if (++services == break_at_service) break_requested = true;
    }
    bool BreakRequested() override { return break_requested; }
};

TEST(DosDrivesLinkTest, ANotReadyDriveWaitsBetweenTriesAndFailsAsTheHandlerAnswers) {
    constexpr std::uint8_t R = platform::CriticalRetry;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> answers;
        int ready_after_halts;  // the disk goes in during this wait; 0: never
        bool succeeds;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"fail", {platform::CriticalFail}, 0, false, {"critical 2"}},
        {"ignore", {platform::CriticalIgnore}, 0, false, {"critical 2"}},
        {"terminate", {platform::CriticalTerminate}, 0, false, {"critical 2"}},
        {"retries, then fail",
         {R, R, platform::CriticalFail},
         0,
         false,
         {"critical 2", "halt", "critical 2", "halt", "critical 2"}},
        {"the disk goes in during the second wait",
         {R, R, R, R},
         2,
         true,
         {"critical 2", "halt", "critical 2", "halt"}},
    };
    for (const Case& c : cases) {
        const TempDir tree;
        const std::string disk = tree.path() + "/disk";
        KeptLink link;
        platform::DosDrives drives(link, "E=" + disk, tree.path());
        link.calls.clear();  // the notice that E: is not ready
        link.answers = c.answers;
        int halts = 0;
        link.during_halt = [&] {
            if (++halts == c.ready_after_halts) std::filesystem::create_directories(disk);
        };
        drives.SelectDrive(4);
        char buffer[256];
        EXPECT_EQ(drives.CurrentDirectory(0, buffer, sizeof buffer), c.succeeds) << c.what;
        EXPECT_EQ(link.calls, c.calls) << c.what;
    }
}

TEST(DosDrivesLinkTest, ABreakAtAnyLookOfALongSearchEndsItThere) {
    // Enough entries for every stage of a search (reading, naming, matching)
    // to look at the break; the one entry asked for comes last.
    const TempDir folder;
    for (std::size_t i = 0; i < platform::DosDrives::EntriesBetweenBreakLooks; ++i) {
        const std::string path = folder.path() + "/take " + std::to_string(i) + ".fli";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    folder.Write("zzz.txt", "z");
    const auto search = [](platform::DosDrives& drives, platform::FindResult& result) {
        return drives.FindFirst("ZZZ.TXT", platform::AttributeDirectory, result);
    };

    KeptLink unbroken;
    platform::FindResult result;
    {
        platform::DosDrives drives(unbroken, "D=" + folder.path(), folder.path());
        drives.SelectDrive(DriveD);
        ASSERT_TRUE(search(drives, result));
        EXPECT_STREQ(result.name, "ZZZ.TXT");
    }
    ASSERT_GE(unbroken.services, 2);
    for (int look = 1; look <= unbroken.services; ++look) {
        KeptLink link;
        platform::DosDrives drives(link, "D=" + folder.path(), folder.path());
        drives.SelectDrive(DriveD);
        link.break_at_service = look;
        EXPECT_FALSE(search(drives, result)) << "a break at look " << look;
        EXPECT_EQ(link.services, look) << "the search went on after the break at look " << look;
        EXPECT_TRUE(link.calls.empty());
        // What was broken off leaves no names behind: the next search names the folder afresh.
        link.break_requested = false;
        ASSERT_TRUE(search(drives, result)) << "after a break at look " << look;
        EXPECT_STREQ(result.name, "ZZZ.TXT") << "after a break at look " << look;
    }
}
