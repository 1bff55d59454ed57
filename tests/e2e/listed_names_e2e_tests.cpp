// The real movarix program, with the folder it lists changed while the list
// is on the screen: the name it showed must open the file it stood for.
//
// The change has to come between the listing and the key that chooses, and
// on the headless host both come at once, so the run is traced (ptrace): it
// is held at the moment it starts to write the snapshot of the listing, the
// folder is changed, and the run goes on untraced.

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using e2e::Animation;
using e2e::RunResult;

// The path an openat that the tracee is entering names, or empty.
std::string OpenedPath(pid_t child, const __ptrace_syscall_info& info) {
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_openat) return {};
    const int memory = open(("/proc/" + std::to_string(child) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0) return {};
    char path[512] = {};
    const ssize_t got = pread(memory, path, sizeof path - 1, static_cast<off_t>(info.entry.args[1]));
    close(memory);
    return got > 0 ? std::string(path, strnlen(path, static_cast<std::size_t>(got))) : std::string();
}

// Runs the program as e2e::RunMovarix does, and calls change() while it is
// held at the first open of a file whose path holds hold_at.
RunResult RunChangingAt(const std::string& keys, const std::string& drives, const std::string& run_directory,
                        const std::string& hold_at, const std::function<void()>& change, bool& changed) {
    RunResult run;
    run.snapshots = run_directory + "/snapshots";
    fs::create_directories(run.snapshots);
    const std::string errors_path = run_directory + "/stderr.txt";
    std::vector<std::string> environment = {"MOVARIX_VIDEO=headless", "MOVARIX_KEYS=" + keys,
                                            "MOVARIX_SNAPSHOTS=" + run.snapshots, "MOVARIX_DRIVES=" + drives};
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = MOVARIX_BINARY;
    char* argv[] = {program.data(), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        std::FILE* errors = std::freopen(errors_path.c_str(), "w", stderr);
        if (errors == nullptr || chdir(run_directory.c_str()) != 0) _exit(126);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
        alarm(60);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    changed = false;
    int status = 0;
    // The first stop is the exec's.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return run;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pass_signal = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, pass_signal) != 0) break;
        pass_signal = 0;
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass_signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) continue;
        if (OpenedPath(child, info).find(hold_at) == std::string::npos) continue;
        change();
        changed = true;
        ptrace(PTRACE_DETACH, child, nullptr, nullptr);
        waitpid(child, &status, 0);
        break;
    }
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.errors = movarix_test::Slurp(errors_path);
    return run;
}

struct Change {
    const char* what;
    std::function<void(const std::string& folder)> change;
    int played_seed;  // the picture that must show, or -1 for the open to fail
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.what; }

class ListedNamesTest : public ::testing::TestWithParam<Change> {};

// ANIMAT~1.FLI is listed for animation_b.fli; then animation_a.fli, which
// sorts first and takes ANIMAT~1.FLI in any fresh naming, appears.
TEST_P(ListedNamesTest, EnterOpensTheFileTheListingShowed) {
    const movarix_test::TempDir root;
    const std::string folder = root.path() + "/c";
    e2e::WriteFile(folder + "/animation_b.fli", Animation(1, 2));
    bool changed = false;
    const RunResult run = RunChangingAt(
        "snap=listed enter wait=1 snap=chosen wait=0.5 space esc", "C=" + folder, root.path(), "listed",
        [&] { GetParam().change(folder); }, changed);
    if (run.status == 125) GTEST_SKIP() << "this system does not let a test trace its child";
    ASSERT_TRUE(changed) << "the run never wrote its listing's snapshot; stderr: " << run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(e2e::Slurp(run.snapshots + "/listed.txt").find("ANIMAT~1.FLI"), std::string::npos);
    if (GetParam().played_seed < 0) {
        EXPECT_NE(e2e::Slurp(run.snapshots + "/chosen.txt").find("Unable to open file"), std::string::npos)
            << GetParam().what;
        return;
    }
    const e2e::Picture picture = e2e::Bands(GetParam().played_seed);
    const std::string shown = e2e::GraphicsPixels(run, "chosen");
    ASSERT_EQ(shown.size(), picture.size()) << GetParam().what;
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reinterpret_cast<const std::uint8_t*>(shown.data())))
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(AFileThatSortsFirstAppears, ListedNamesTest,
                         ::testing::Values(Change{"beside it",
                                                  [](const std::string& folder) {
                                                      e2e::WriteFile(folder + "/animation_a.fli", Animation(1, 1));
                                                  },
                                                  2},
                                           Change{"in its place",
                                                  [](const std::string& folder) {
                                                      fs::remove(folder + "/animation_b.fli");
                                                      e2e::WriteFile(folder + "/animation_a.fli", Animation(1, 1));
                                                  },
                                                  -1}),
                         [](const ::testing::TestParamInfo<Change>& info) {
                             return info.index == 0 ? "BesideIt" : "InItsPlace";
                         });

}  // namespace
