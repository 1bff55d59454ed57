#pragma once
// What a host gives the emulated PC: the time, a way to wait, a place to
// show the video state and a source of keys. Hosts live in platform/host/;
// the machine knows them only through this class.

#include <cstdint>
#include <string>

namespace platform {

class Machine;
struct VideoState;

// Why the program asks for a key.
enum class KeyWant { Poll, Wait };

class Host {
public:
    virtual ~Host() = default;

    // Monotonic time in nanoseconds.
    virtual std::int64_t NowNs() = 0;
    // Sleeps until the deadline or until input arrives, whichever is first.
    virtual void WaitUntil(std::int64_t deadline_ns) = 0;
    // Hands pending input to the machine (Machine::PressKey, RequestBreak).
    virtual void PumpInput(Machine& machine) = 0;
    // The program asks for a key and the keyboard buffer is empty.
    virtual void KeyWanted(Machine& machine, KeyWant how) {
        (void)machine;
        (void)how;
    }
    // Whether Present is worth calling at all (a host without a screen says no).
    virtual bool WantsPresents() const { return true; }
    // Called at a retrace start when what is shown has changed.
    virtual void Present(const VideoState& video) = 0;
    // The process is about to end with this status; exit handlers have run.
    virtual void Shutdown(Machine& machine, int exit_code) {
        (void)machine;
        (void)exit_code;
    }
    // A message for the user that is not part of the emulated screen.
    virtual void Notice(const std::string& text);
};

}  // namespace platform
