#pragma once
// The user's terminal as a device: opened on its own file description (so
// non-blocking writes touch nobody else's), put into raw mode on the
// alternate screen, and always given back as it was. The restore runs on a
// normal shutdown, from the handlers of the crashes and of the other signals
// that end with a core (SIGQUIT and the rest of CoreSignals: restore, then
// the signal goes on to whoever had it) and from an atexit fallback. SIGWINCH and SIGCONT wake the screen writer
// through a pipe.

#include <cstddef>
#include <string>

namespace platform::terminal {

struct TerminalSize {
    int columns = 80;
    int rows = 25;
    int width_px = 0;  // of the text area; 0 when the terminal does not say
    int height_px = 0;
};

class TerminalDevice {
public:
    TerminalDevice() = default;
    ~TerminalDevice();
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    // False, with a sentence in error, when there is no terminal to take.
    // An empty path takes the terminal of the standard streams, else the
    // controlling one; linux_console says it is the Linux console (TERM).
    bool Open(const std::string& path, bool linux_console, std::string& error);
    // Raw mode, the alternate screen, cursor hidden, no autowrap; the
    // restore handlers armed.
    void Enter();
    // Gives the terminal back (idempotent). farewell is written on the
    // normal screen afterwards; kitty says whether kitty images were shown.
    void Restore(const std::string& farewell);
    // Raw mode again after the process was stopped and continued.
    void Reenter();

    int fd() const { return fd_; }
    // Readable when the window changed size or the process was continued.
    int wake_fd() const;
    TerminalSize Size() const;
    // Whether the terminal is the Linux console, which lacks the alternate
    // screen and cursor shapes.
    bool LinuxConsole() const { return linux_console_; }
    // Whether kitty images may be on screen, so the restore removes them.
    void SetKittyShown(bool shown);

    // Writes everything, waiting for the terminal at most timeout_ms in
    // all; false when the terminal did not take it (gone, or stuck).
    bool WriteAll(const char* data, std::size_t size, int timeout_ms);
    // One non-blocking write: the bytes taken, or -1 with errno (EAGAIN
    // when the terminal is behind).
    long WriteSome(const char* data, std::size_t size);

private:
    int fd_ = -1;
    bool entered_ = false;
    bool linux_console_ = false;
};

// Flags the signal handlers raise; the screen writer takes them.
bool TakeResized();
bool TakeContinued();
// Empties the wake pipe.
void DrainWake();
// Wakes the screen writer (from any thread).
void Wake();

}  // namespace platform::terminal
