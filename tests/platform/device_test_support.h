#pragma once
// What a device of platform/pc/ is handed in a test in place of the
// machine: a clock that is only set, and counts how often it was read, and
// a trace that keeps its lines.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/device_link.h"

namespace device_test {

struct SetClock final : platform::Clock {
    std::int64_t now_ns = 0;
    int reads = 0;
    std::int64_t NowNs() override {
        ++reads;
        return now_ns;
    }
};

struct KeptTrace final : platform::TraceSink {
    std::vector<std::string> lines;
    void TraceV(const char* event, const char* format, va_list args) override {
        char details[256];
        std::vsnprintf(details, sizeof details, format, args);
        lines.push_back(std::string(event) + " " + details);
    }
};

}  // namespace device_test
