// What a headless run writes for automation, and what it refuses: links
// planted where its snapshots and trace go are never followed, a file that
// cannot be written is said once and the run does not end as a good one,
// and a key script cannot wind its clock past a year.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_machine.h"

namespace {

using e2e::RunMovarix;
using e2e::RunOptions;
using e2e::RunResult;
namespace fs = std::filesystem;

class HeadlessOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        e2e::WriteFile(root_.path() + "/c/DEMO.FLI", e2e::Animation(2, 9));
        victim_ = root_.path() + "/victim";
        e2e::WriteFile(victim_, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
    }
    RunResult Run(RunOptions options, const std::string& directory) {
        options.drives = "C=" + root_.path() + "/c";
        return RunMovarix(options, directory);
    }
    std::string Directory(const std::string& name) {
        const std::string directory = root_.path() + "/" + name;
        fs::create_directories(directory);
        return directory;
    }
    std::string LinkTarget(const std::string& path) {
        struct stat found {};
        if (lstat(path.c_str(), &found) != 0 || !S_ISLNK(found.st_mode)) return "";
        return fs::read_symlink(path).string();
    }

    movarix_test::TempDir root_;
    std::string victim_;
};

TEST_F(HeadlessOutputTest, ALinkPlantedInTheSnapshotFolderIsLeftUntouchedAndReported) {
    const std::string run_directory = Directory("run");
    fs::create_directories(run_directory + "/snapshots");
    for (const char* file : {"first.txt", "picture.idx"}) {
        ASSERT_EQ(symlink(victim_.c_str(), (run_directory + "/snapshots/" + file).c_str()), 0);
    }
    RunOptions options;
    options.keys = "snap=first enter wait=0.5 snap=picture space esc";
    const RunResult run = Run(options, run_directory);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_TRUE(e2e::Slurp(victim_) == "precious") << "the file the link points to is unchanged";
    for (const char* file : {"first.txt", "picture.idx"}) EXPECT_EQ(LinkTarget(run.snapshots + "/" + file), victim_);
    EXPECT_EQ(run.errors, "movarix: cannot write the snapshot " + run.snapshots +
                              "/first.txt: it is a symbolic link, left as it is.\n"
                              "movarix: cannot write the snapshot " +
                              run.snapshots + "/picture.idx: it is a symbolic link, left as it is.\n");
    EXPECT_TRUE(fs::exists(run.snapshots + "/exit.png")) << "the snapshots that can be written still are";
}

TEST_F(HeadlessOutputTest, ATraceThatCannotBeWrittenIsSaidOnceAndTheRunEndsWithStatusTwo) {
    const std::string link = root_.path() + "/trace-link";
    ASSERT_EQ(symlink(victim_.c_str(), link.c_str()), 0);
    struct Case {
        const char* what;
        std::string trace;
        std::string said;
    };
    const Case cases[] = {
        {"a planted link", link,
         "movarix: cannot write the trace file " + link + ": it is a symbolic link, left as it is.\n"},
        {"a full disk", "/dev/full", "movarix: cannot write the trace file any more: No space left on device.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.keys = "enter wait=0.5 space esc";
        options.environment = {"MOVARIX_TRACE=" + c.trace};
        const RunResult run = Run(options, Directory(std::string("run-") + c.what));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.errors, c.said);
        EXPECT_TRUE(e2e::Slurp(victim_) == "precious") << "the file the link points to is unchanged";
        EXPECT_EQ(LinkTarget(link), victim_);
    }
}

// Every wait is within bounds, but together they come to 40 million seconds.
TEST_F(HeadlessOutputTest, AKeyScriptWhoseWaitsComeToMoreThanAYearIsRefused) {
    RunOptions options;
    for (int i = 0; i < 40; ++i) options.keys += "wait=1000000 ";
    options.keys += "esc";
    options.time_limit_seconds = 20;
    const RunResult run = Run(options, Directory("run"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "movarix: the key script's waits add up to more than a year at \"wait=1000000\".\n");
    EXPECT_FALSE(fs::exists(run.snapshots + "/exit.txt")) << "the program did not start";
}

}  // namespace
