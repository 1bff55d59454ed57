// Measures the terminal host as a user meets it: movarix in a tmux pane
// plays an animation in each kind of picture, and this prints the bytes the
// program wrote to the terminal a second, the screens it was handed and the
// ones it drew, and the processor time it took while idle in the browser and
// while playing. Not a test: run it by hand.
//
//   terminal_measure [columns rows [seconds [FILE.FLI]]]
//
// With a file, both runs play it in place of the moving squares.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fli_fixture.h"
#include "test_files.h"

namespace {

using movarix_test::Slurp;

std::string Shell(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// User and system time of a process, in seconds.
double CpuSeconds(int pid) {
    std::istringstream stat(Slurp("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

int main(int argc, char** argv) {
    const int columns = argc > 2 ? std::atoi(argv[1]) : 80;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 28;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/mm%x", static_cast<unsigned>(getpid()));
    const std::string root = name;
    std::filesystem::create_directories(root + "/tree");
    // 14.6 frames a second, as most FLI files of the time; and the fastest, 72.8.
    std::ofstream(root + "/tree/a.fli", std::ios::binary) << movarix_test::MovingSquareFli(32, 5);
    std::ofstream(root + "/tree/b.fli", std::ios::binary) << movarix_test::MovingSquareFli(32, 1);
    if (argc > 4) {
        for (const char* copy : {"/tree/a.fli", "/tree/b.fli"}) {
            std::filesystem::copy_file(argv[4], root + copy, std::filesystem::copy_options::overwrite_existing);
        }
    }
    std::ofstream(root + "/tmux.conf") << "set -g status off\n";

    std::printf("window %dx%d, %.0f s each\n", columns, rows, seconds);
    std::printf("%-8s %-6s %12s %10s %10s %10s %10s\n", "pictures", "speed", "bytes/s", "presents/s", "drawn/s",
                "idle CPU", "play CPU");
    for (const char* kind : {"symbols", "sixel", "kitty"}) {
        for (const char* file_keys : {"End Up", "End"}) {
            const std::string socket = std::string("movarix-measure-") + std::to_string(getpid());
            const std::string tmux = "tmux -L " + socket + " -f " + root + "/tmux.conf ";
            const std::string script = root + "/run.sh";
            std::ofstream(script) << "cd " << root << "/tree\n"
                                  << "env MOVARIX_VIDEO=terminal COLORTERM=truecolor MOVARIX_TERMINAL_GRAPHICS=" << kind
                                  << " MOVARIX_TRACE=" << root << "/trace sh -c 'echo $$ > " << root << "/pid; exec "
                                  << MOVARIX_BINARY << "'\nexec sleep 600\n";
            Shell(tmux + "new-session -d -s m -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " 'sh " +
                  script + "'");
            Shell(tmux + "pipe-pane -o -t m 'cat > " + root + "/bytes'");
            Sleep(1.5);
            const int pid = std::atoi(Slurp(root + "/pid").c_str());
            const double idle_start = CpuSeconds(pid);
            Sleep(seconds);
            const double idle = (CpuSeconds(pid) - idle_start) / seconds;

            Shell(tmux + "send-keys -t m " + file_keys + " Enter");
            Sleep(1.0);
            const double bytes_start = FileSize(root + "/bytes");
            const double play_start = CpuSeconds(pid);
            Sleep(seconds);
            const double bytes = (FileSize(root + "/bytes") - bytes_start) / seconds;
            const double play = (CpuSeconds(pid) - play_start) / seconds;
            const double played_for = seconds + 1.0;

            Shell(tmux + "send-keys -t m Space");
            Sleep(0.5);
            Shell(tmux + "send-keys -t m Escape");
            Sleep(1.0);
            Shell(tmux + "kill-server");
            // The host's own count, written to the trace at the end.
            unsigned long long presents = 0, drawn = 0, total = 0;
            std::istringstream trace(Slurp(root + "/trace"));
            std::string line;
            while (std::getline(trace, line)) {
                const auto at = line.find(" terminal ");
                if (at == std::string::npos) continue;
                char kind_seen[16];
                std::sscanf(line.c_str() + at, " terminal %15s presents %llu drawn %llu bytes %llu", kind_seen,
                            &presents, &drawn, &total);
            }
            (void)total;
            // Most presents and draws are the animation's; the browser adds a few.
            std::printf("%-8s %-6s %12.0f %10.1f %10.1f %9.2f%% %9.2f%%\n", kind,
                        std::string(file_keys) == "End" ? "72.8" : "14.6", bytes,
                        static_cast<double>(presents) / played_for, static_cast<double>(drawn) / played_for,
                        idle * 100.0, play * 100.0);
        }
    }
    std::filesystem::remove_all(root);
}
