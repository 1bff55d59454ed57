#pragma once
// What a device of the PC is handed when its own state is not enough: the
// machine's clock, read only when the device needs the time, and the trace
// its events go to. The machine is both; a test hands a device its own.

#include <cstdarg>
#include <cstdint>

namespace platform {

class Clock {
public:
    virtual std::int64_t NowNs() = 0;

protected:
    ~Clock() = default;
};

class TraceSink {
public:
    // One line of the trace: an event and its details as printf formats them.
    void Trace(const char* event, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        va_list args;
        va_start(args, format);
        TraceV(event, format, args);
        va_end(args);
    }
    virtual void TraceV(const char* event, const char* format, va_list args) __attribute__((format(printf, 3, 0))) = 0;

protected:
    ~TraceSink() = default;
};

}  // namespace platform
