#pragma once
// The slowest input of a fuzzing run, timed by the target itself: libFuzzer
// counts only whole seconds, and only past -report_slow_units. Each target
// times every input and says on standard error, whenever one is slower than
// every input before it, how long it took and how long it was; the last such
// line of a log is the run's slowest input. run_fuzz.sh reads it there.

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace movarix_fuzz {

class SlowestInput {
public:
    explicit SlowestInput(const char* target) : target_(target), start_(std::chrono::steady_clock::now()) {}
    SlowestInput(const SlowestInput&) = delete;
    SlowestInput& operator=(const SlowestInput&) = delete;

    // Call once the input is done.
    void Done(std::size_t size) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (seconds > Slowest()) {
            Slowest() = seconds;
            std::fprintf(stderr, "movarix-fuzz: slowest input of %s so far: %.6f s, %zu bytes\n", target_, seconds,
                         size);
        }
    }

private:
    static double& Slowest() {
        static double slowest = 0;
        return slowest;
    }
    const char* target_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace movarix_fuzz
