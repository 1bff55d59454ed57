#pragma once
// The host's monotonic clock in nanoseconds, for the hosts that run in real
// time. Safe in a signal handler: clock_gettime is.

#include <time.h>

#include <cstdint>

namespace platform {

inline std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace platform
