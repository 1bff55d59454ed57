#pragma once
// What a host gives the emulated PC: the time, a way to wait, a place to
// show the video state and a source of keys. Hosts live in platform/host/,
// each in a namespace of its own; the machine knows them only through this
// class, and they know the machine only through its HostPort.

#include <cstdint>
#include <string>

#include "platform/port/host_port.h"
#include "platform/port/video_state.h"

namespace platform {

// Why the program asks for a key.
enum class KeyWant { Poll, Wait };

// What a host can say of the keys still to come when one is wanted.
enum class KeySupply {
    Open,  // keys may still come (a person at a keyboard always may)
    Dry,   // none ever will: the program must end (status 3), not wait for ever
};

class Host {
public:
    virtual ~Host() = default;

    // Monotonic time in nanoseconds.
    virtual std::int64_t NowNs() = 0;
    // Sleeps until the deadline or until input arrives, whichever is first.
    virtual void WaitUntil(std::int64_t deadline_ns) = 0;
    // Hands pending input to the machine (PressKey, RequestBreak).
    virtual void PumpInput(HostPort& port) = 0;
    // The program asks for a key and the keyboard buffer is empty.
    virtual KeySupply KeyWanted(HostPort& port, KeyWant how) {
        (void)port;
        (void)how;
        return KeySupply::Open;
    }
    // Whether Present is worth calling at all (a host without a screen says no).
    virtual bool WantsPresents() const { return true; }
    // Called at a retrace start when what is shown has changed.
    virtual void Present(const VideoState& video) = 0;
    // The machine has stopped at a pause, or goes on again (a title can say so).
    virtual void PauseChanged(bool paused) { (void)paused; }
    // The process is about to end with this status; exit handlers have run.
    virtual void Shutdown(HostPort& port, int exit_code) {
        (void)port;
        (void)exit_code;
    }
    // A message for the user that is not part of the emulated screen.
    virtual void Notice(const std::string& text);
};

}  // namespace platform
