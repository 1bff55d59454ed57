// How fast a big folder lists: a generated folder of 100,000 animation files
// with long names (each one needs an alias), shown to the machine as drive F:.
//
//   BM_FindPass          one DOS search of "*.*" with mask 10h, find first
//                        and every find next, as the listing's first pass makes it
//   BM_ListDirectory     the whole listing the browser asks for ("*.fli"), again
//                        and again, as the browser lists the folder after each playback
//   BM_ListDirectoryFirstTime  the same, the folder's first listing in the run
//   BM_BreakDuringListing  from a break request, made while the listing runs,
//                        to the listing's return (the time reported is that
//                        wait, not the listing's)
//
//   listing_bench [--benchmark_repetitions=5 ...]   the usual Google Benchmark options
//
// The folder is made once under the temporary directory
// (movarix-listing-100000) and kept for later runs; MOVARIX_LISTING_FOLDER
// names another place. Its first run pays for making 100,000 files.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "platform/platform.h"
#include "selector/selector.h"

namespace {

constexpr int FolderFiles = 100000;

std::int64_t RealNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t CountEntries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::size_t count = 0;
    while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

// The folder, made when it is not there or not whole.
const std::string& Folder() {
    static const std::string folder = [] {
        const char* chosen = std::getenv("MOVARIX_LISTING_FOLDER");
        const std::string path = chosen != nullptr && *chosen != '\0'
                                     ? std::string(chosen)
                                     : (std::filesystem::temp_directory_path() / "movarix-listing-100000").string();
        if (CountEntries(path) == FolderFiles) return path;
        std::filesystem::create_directories(path);
        for (int i = 0; i < FolderFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/take %06d of the scene.fli", i);
            const int fd = open((path + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0 || close(fd) != 0) {
                std::perror("listing_bench: cannot make the folder");
                std::exit(1);
            }
        }
        return path;
    }();
    return folder;
}

// A headless host on the real clock, so that the machine looks at its input
// as often as a real host does. A break asked for from another thread
// reaches the machine the way a key of a real host does: at its next look.
class RealClockHost : public platform::headless::HeadlessHost {
public:
    std::int64_t NowNs() override { return RealNs() - start_ns_; }
    void PumpInput(platform::HostPort& port) override {
        if (break_wanted_.load(std::memory_order_acquire)) port.RequestBreak();
    }
    void WantBreak() { break_wanted_.store(true, std::memory_order_release); }

private:
    std::int64_t start_ns_ = RealNs();
    std::atomic<bool> break_wanted_{false};
};

// A fresh machine with the folder as the current drive F:.
struct ListingMachine {
    ListingMachine() : machine(host, Settings()), scope(machine) { platform::SelectDrive(5); }
    static platform::MachineSettings Settings() {
        platform::MachineSettings settings;
        settings.drive_map = "F=" + Folder();
        return settings;
    }
    RealClockHost host;
    platform::Machine machine;
    platform::ScopedMachine scope;
};

void BM_FindPass(benchmark::State& state) {
    ListingMachine pc;
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        platform::FindResult found;
        for (bool more = platform::FindFirst("*.*", platform::AttributeDirectory, found); more;
             more = platform::FindNext(found)) {
            ++entries;
        }
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_ListDirectory(benchmark::State& state) {
    ListingMachine pc;
    std::uint16_t count = 0;
    for (auto _ : state) {
        count = selector::ListDirectory("*.fli");
        benchmark::DoNotOptimize(count);
    }
    state.counters["listed"] = count;
}

// The first listing of the folder in a run: nothing is known of it yet.
void BM_ListDirectoryFirstTime(benchmark::State& state) {
    std::uint16_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pc = std::make_unique<ListingMachine>();
        state.ResumeTiming();
        count = selector::ListDirectory("*.fli");
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        pc.reset();
        state.ResumeTiming();
    }
    state.counters["listed"] = count;
}

// Each iteration: a fresh machine, a listing, and a break asked for a fixed
// time after the listing started: 10, 50 and 150 ms, three moments of a
// listing that takes a few hundred milliseconds.
void BM_BreakDuringListing(benchmark::State& state) {
    const auto delay = std::chrono::milliseconds(state.range(0));
    std::uint16_t count = 0;
    for (auto _ : state) {
        ListingMachine pc;
        std::atomic<std::int64_t> asked_ns{0};
        std::thread breaker([&] {
            std::this_thread::sleep_for(delay);
            asked_ns.store(RealNs());
            pc.host.WantBreak();
        });
        count = selector::ListDirectory("*.fli");
        const std::int64_t returned_ns = RealNs();
        breaker.join();
        const std::int64_t asked = asked_ns.load();
        // A listing that ended before the break came measures nothing.
        if (asked > returned_ns) {
            state.SkipWithError("the listing ended before the break");
            break;
        }
        state.SetIterationTime(static_cast<double>(returned_ns - asked) / 1e9);
    }
    state.counters["listed"] = count;
}

}  // namespace

BENCHMARK(BM_FindPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDirectoryFirstTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakDuringListing)->Arg(10)->Arg(50)->Arg(150)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
