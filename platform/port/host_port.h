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
    // The keys the BIOS key buffer holds at most.
    static constexpr int KeyBufferCapacity = 15;

    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    // Into the BIOS key buffer; a full buffer drops the key, as the BIOS
    // does, and so does one after a break: false when it was dropped.
    bool PressKey(std::uint8_t scan_code, std::uint8_t character);
    // Ctrl-C, a signal, a closed window: see BreakRequested in platform.h.
    // A break that stands for a signal (the terminal's own Ctrl-C, a lost
    // terminal) names it, and the run ends as that signal would end it.
    void RequestBreak(int as_signal = 0);
    // A file or folder handed over from outside (a host path): like a
    // break until the program takes it (TakeOpenRequest in platform.h); a
    // later request replaces one not yet taken.
    void RequestOpen(const std::string& host_path);
    bool KeyBufferEmpty() const;
    // The host path of the file last opened for reading, or empty, and that
    // of the current directory: what the screen shows.
    std::string OpenedFile() const;
    std::string CurrentFolder() const;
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
