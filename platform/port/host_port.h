#pragma once
// The machine as a host sees it: the little a keyboard, a screen and a
// clock may do to a PC. Hosts are handed this and nothing more of it.

#include <cstdint>
#include <string>

#include "platform/port/video_state.h"

namespace platform {

class Machine;

class HostPort {
public:
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    // Into the BIOS key buffer; a full buffer drops the key, as the BIOS does.
    void PressKey(std::uint8_t scan_code, std::uint8_t character);
    // Ctrl-C, a signal, a closed window: see BreakRequested in platform.h.
    void RequestBreak();
    bool KeyBufferEmpty() const;
    VideoState Video() const;
    // Machine time, 0 at power-on.
    std::int64_t NowNs();
    // A file the run was asked to write (a snapshot) could not be: the run
    // must not end as a good one, so an exit with status 0 ends with 2.
    void OutputFailed();
    // The Pause key, as the BIOS has it: the machine stands still (its clock
    // too) until the next key, which only resumes it and is not passed on.
    void Pause();
    // While paused: runs the machine until the next picture is shown, then
    // stands still again.
    void Step();
    bool Paused() const;
    // What the screen shows comes from this file (its host path), as the
    // picture-th one since it was opened; empty when no file is open.
    std::string ShownFile() const;
    std::int64_t PicturesSinceOpen() const;
    // One line of the trace (MOVARIX_TRACE), when there is one.
    void Trace(const char* event, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    friend class Machine;
    explicit HostPort(Machine& machine) : machine_(machine) {}
    Machine& machine_;
};

}  // namespace platform
