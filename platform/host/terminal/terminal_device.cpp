#include "platform/host/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/monotonic_clock.h"
#include "platform/shared/ending_signals.h"

namespace platform::terminal {

namespace {

// What the signal handlers need, kept where they can reach it without
// allocating or locking.
int g_fd = -1;
termios g_saved{};
termios g_raw{};
volatile std::sig_atomic_t g_active = 0;     // the terminal is ours and must be given back
volatile std::sig_atomic_t g_suspended = 0;  // given back for a stop, to be taken again on SIGCONT
volatile std::sig_atomic_t g_kitty = 0;
volatile std::sig_atomic_t g_linux = 0;
int g_wake[2] = {-1, -1};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};

struct sigaction g_previous[NSIG];
alignas(16) char g_alternate_stack[64 * 1024];

// A sequence cut off in the middle (a picture being written when the
// program crashed) is ended first: CAN cancels a control sequence and ST
// ends a control string; where nothing is open both do nothing.
constexpr char AbortSequence[] = "\x18\x1b\\";
constexpr char KittyClear[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
// Attributes, cursor shape, autowrap, cursor, and the normal screen back.
// The alternate screen is emptied first: tmux, resized while it was up,
// would otherwise bring some of its lines along onto the normal screen.
constexpr char RestoreSequence[] = "\x1b[0m\x1b[H\x1b[2J\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";
// The Linux console has neither cursor shapes nor an alternate screen:
// there the screen is cleared, as DOS leaves it before the farewell.
constexpr char RestoreLinuxSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[H\x1b[2J";
constexpr char EnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";

std::int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

// Signal-safe: write and poll only.
bool WriteRaw(int fd, const char* data, std::size_t size, int timeout_ms) {
    const std::int64_t give_up = MonotonicMs() + timeout_ms;
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const std::int64_t left = give_up - MonotonicMs();
        if (left <= 0) return false;
        pollfd waiting{fd, POLLOUT, 0};
        if (poll(&waiting, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

void WriteText(const char* text) {
    if (g_fd >= 0) WriteRaw(g_fd, text, std::strlen(text), 250);
}

// Gives the terminal back from wherever we are, a signal handler included.
void GiveBack() {
    WriteText(AbortSequence);
    if (g_kitty) WriteText(KittyClear);
    WriteText(g_linux ? RestoreLinuxSequence : RestoreSequence);
    tcsetattr(g_fd, TCSANOW, &g_saved);
}

void OnCrash(int signal_number) {
    const int saved_errno = errno;
    if (g_active) {
        g_active = 0;
        GiveBack();
    }
    // On to whoever had the signal before us (the default: end, with a core).
    sigaction(signal_number, &g_previous[signal_number], nullptr);
    errno = saved_errno;
    raise(signal_number);
}

void WakeFromSignal() {
    if (g_wake[1] >= 0) {
        const char byte = 'w';
        [[maybe_unused]] const ssize_t ignored = write(g_wake[1], &byte, 1);
    }
}

void OnResize(int) {
    const int saved_errno = errno;
    g_resized.store(true);
    WakeFromSignal();
    errno = saved_errno;
}

// A stop request (kill -TSTP; Ctrl-Z is a key in raw mode) gives the
// terminal back for the shell, and SIGCONT takes it again.
void OnStop(int) {
    const int saved_errno = errno;
    if (g_active) {
        g_active = 0;
        g_suspended = 1;
        GiveBack();
    }
    raise(SIGSTOP);
    errno = saved_errno;
}

void OnContinue(int) {
    const int saved_errno = errno;
    if (g_suspended) {
        g_suspended = 0;
        tcsetattr(g_fd, TCSANOW, &g_raw);
        WriteText(EnterSequence);
        g_active = 1;
    }
    g_continued.store(true);
    WakeFromSignal();
    errno = saved_errno;
}

void RestoreAtExit() {
    if (!g_active) return;
    g_active = 0;
    GiveBack();
}

void InstallHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A crash from a stack overflow needs a stack of its own to run on.
    stack_t alternate{};
    alternate.ss_sp = g_alternate_stack;
    alternate.ss_size = sizeof g_alternate_stack;
    sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    action.sa_handler = &OnCrash;
    for (int signal_number : CoreSignals) {
        if (!IgnoredSinceStart(signal_number)) sigaction(signal_number, &action, &g_previous[signal_number]);
    }

    struct sigaction gentle {};
    sigemptyset(&gentle.sa_mask);
    gentle.sa_flags = SA_RESTART;
    gentle.sa_handler = &OnResize;
    sigaction(SIGWINCH, &gentle, nullptr);
    gentle.sa_handler = &OnContinue;
    sigaction(SIGCONT, &gentle, nullptr);
    gentle.sa_handler = &OnStop;
    sigaction(SIGTSTP, &gentle, nullptr);
    std::atexit(&RestoreAtExit);
}

}  // namespace

bool TakeResized() { return g_resized.exchange(false); }
bool TakeContinued() { return g_continued.exchange(false); }

void DrainWake() {
    char bytes[64];
    while (g_wake[0] >= 0 && read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
}

void Wake() { WakeFromSignal(); }

TerminalDevice::~TerminalDevice() {
    Restore("");
    if (fd_ >= 0) close(fd_);
    if (g_fd == fd_) g_fd = -1;
}

bool TerminalDevice::Open(const std::string& path, bool linux_console, std::string& error) {
    std::string name = path;
    if (name.empty()) {
        name = "/dev/tty";
        if (isatty(STDOUT_FILENO) && ttyname(STDOUT_FILENO)) {
            name = ttyname(STDOUT_FILENO);
        } else if (isatty(STDIN_FILENO) && ttyname(STDIN_FILENO)) {
            name = ttyname(STDIN_FILENO);
        }
    }
    fd_ = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = "there is no terminal to show the screen on (" + name + ": " + std::strerror(errno) + ")";
        return false;
    }
    termios saved{};
    if (tcgetattr(fd_, &saved) != 0) {
        error = name + " is not a terminal";
        close(fd_);
        fd_ = -1;
        return false;
    }
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for the terminal host: ") + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    g_saved = saved;
    g_fd = fd_;
    linux_console_ = linux_console;
    g_linux = linux_console_ ? 1 : 0;
    return true;
}

void TerminalDevice::Enter() {
    if (entered_ || fd_ < 0) return;
    termios raw = g_saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw = raw;
    InstallHandlers();
    tcsetattr(fd_, TCSANOW, &raw);
    g_active = 1;
    entered_ = true;
    WriteRaw(fd_, EnterSequence, sizeof EnterSequence - 1, 1000);
}

void TerminalDevice::Reenter() {
    if (!entered_) return;
    tcsetattr(fd_, TCSANOW, &g_raw);
}

void TerminalDevice::Restore(const std::string& farewell) {
    if (!entered_) return;
    entered_ = false;
    if (g_active || g_suspended) {
        g_active = 0;
        g_suspended = 0;
        // The writer may have been cut off in the middle of a picture.
        WriteText(AbortSequence);
        if (g_kitty) WriteText(KittyClear);
        WriteText(g_linux ? RestoreLinuxSequence : RestoreSequence);
        WriteRaw(fd_, farewell.data(), farewell.size(), 1000);
        tcsetattr(fd_, TCSANOW, &g_saved);
    }
}

int TerminalDevice::wake_fd() const { return g_wake[0]; }

void TerminalDevice::SetKittyShown(bool shown) { g_kitty = shown ? 1 : 0; }

TerminalSize TerminalDevice::Size() const {
    TerminalSize size;
    winsize window{};
    if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        size.width_px = window.ws_xpixel;
        size.height_px = window.ws_ypixel;
    }
    return size;
}

bool TerminalDevice::WriteAll(const char* data, std::size_t size, int timeout_ms) {
    if (!g_active) return false;
    return WriteRaw(fd_, data, size, timeout_ms);
}

long TerminalDevice::WriteSome(const char* data, std::size_t size) {
    // Once the terminal has been given back (a crash in another thread),
    // nothing more goes to it.
    if (!g_active) {
        errno = EIO;
        return -1;
    }
    return static_cast<long>(write(fd_, data, size));
}

}  // namespace platform::terminal
