// What a headless run writes for automation, and what it refuses: links
// planted where its snapshots and trace go are never followed, a file that
// cannot be written is said once and the run does not end as a good one,
// a key script cannot wind its clock past a year, and a signal ends a run
// as it ends one on a screen.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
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
    // A pipe nobody reads would hold the run before it starts, without a word.
    const std::string pipe = root_.path() + "/trace-pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const Case cases[] = {
        {"a planted link", link,
         "movarix: cannot write the trace file " + link + ": it is a symbolic link, left as it is.\n"},
        {"a full disk", "/dev/full", "movarix: cannot write the trace file any more: No space left on device.\n"},
        {"a pipe nobody reads", pipe,
         "movarix: cannot write the trace file " + pipe + ": it is a named pipe that nobody is reading.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.keys = "enter wait=0.5 space esc";
        options.environment = {"MOVARIX_TRACE=" + c.trace};
        options.time_limit_seconds = 20;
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

// A long playback (a million seconds of virtual time) is signalled once
// the trace shows it running. The signals that end a process without a core
// end the run through the program's own exit: the final screen is the
// farewell and the status 128 plus the signal's number. SIGQUIT ends it
// with the signal itself, as it would any program.
TEST_F(HeadlessOutputTest, ASignalEndsAHeadlessRunAsItEndsOneOnAScreen) {
    enum class End { Farewell, BySignal, Unmoved };
    struct Case {
        int signal_number;
        End end;
        bool ignored_at_start;  // as nohup leaves SIGHUP: it stays ignored
    };
    const Case cases[] = {{SIGTERM, End::Farewell, false}, {SIGUSR1, End::Farewell, false},
                          {SIGUSR2, End::Farewell, false}, {SIGPIPE, End::Farewell, false},
                          {SIGALRM, End::Farewell, false}, {SIGQUIT, End::BySignal, false},
                          {SIGHUP, End::Unmoved, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.ignored_at_start ? ", ignored at start" : ""));
        const std::string directory = Directory(std::string("run-") + std::to_string(c.signal_number));
        const std::string snapshots = Directory(std::string("run-") + std::to_string(c.signal_number) + "/snapshots");
        const std::string trace = directory + "/trace.txt";
        std::vector<std::string> environment = {
            "MOVARIX_VIDEO=headless",
            std::string("MOVARIX_KEYS=enter wait=") + (c.end == End::Unmoved ? "1000" : "1000000") + " esc esc",
            "MOVARIX_SNAPSHOTS=" + snapshots, "MOVARIX_DRIVES=C=" + root_.path() + "/c", "MOVARIX_TRACE=" + trace};
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = MOVARIX_BINARY;
        char* argv[] = {program.data(), nullptr};
        const pid_t child = fork();
        if (child == 0) {
            // The signal as a fresh process has it, whatever the test runner was given.
            std::signal(c.signal_number, c.ignored_at_start ? SIG_IGN : SIG_DFL);
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, c.signal_number);
            sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (chdir(directory.c_str()) != 0 || !std::freopen("stderr.txt", "w", stderr)) _exit(126);
            execve(program.c_str(), argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(child, 0);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (e2e::Slurp(trace).find(" mode 13") == std::string::npos && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(child, c.signal_number);
        // A signal that is left ignored lets the playback run its thousand
        // seconds, which take a while of real time in a sanitized build on a
        // busy machine.
        const auto end_by = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        int status = 0;
        bool ended = false;
        while (!(ended = waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < end_by) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the run did not end";
            continue;
        }
        if (c.end == End::BySignal) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal_number);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.end == End::Farewell ? 128 + c.signal_number : 0)
            << e2e::Slurp(directory + "/stderr.txt");
        EXPECT_EQ(e2e::Slurp(snapshots + "/exit.txt").substr(0, 35), "Exiting Program Due to User Request");
        EXPECT_EQ(e2e::Slurp(trace).find(" break requested") != std::string::npos, c.end == End::Farewell);
    }
}

}  // namespace
