#pragma once
// What a device of the PC is handed when its own state is not enough: the
// machine's clock, read only when the device needs the time, and the trace
// its events go to; the drives, which wait and raise interrupts, a link of
// their own. The machine is all of them; a test hands a device its own.

#include <cstdarg>
#include <cstdint>
#include <string>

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

// What the DOS drives need of the machine: a word to the user about the
// drive map, the critical error of a drive that is not ready and the wait
// before trying it again, and the break flag, which a long search looks at
// (serving the machine first, so that a key pressed meanwhile is seen).
class DriveLink {
public:
    // Tells the user something at start, on the host's error stream or its like.
    virtual void Notice(const std::string& text) = 0;
    // Raises interrupt 24h with the device error code in DI; returns the answer in AL.
    virtual std::uint8_t RaiseCriticalError(std::uint16_t code) = 0;
    // Waits for the next event, as a halted processor does.
    virtual void Halt() = 0;
    // A service point: what is due is delivered and input is taken.
    virtual void Service() = 0;
    virtual bool BreakRequested() = 0;

protected:
    ~DriveLink() = default;
};

}  // namespace platform
