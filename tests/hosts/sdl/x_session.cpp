/*
 * Runs a window program on an Xvfb display of its own and works it from outside, as a user and a
 * window manager would. XServer::Start must succeed first, since it yields the display name that
 * StartWindowManager and WindowProgram need. WindowProgram::Start then forks the program on a
 * pseudo-terminal, and WaitForWindow stores the window id that typing, screenshots, geometry and
 * drops all rely on. Simple actions run command-line tools through RunProgram, while the rest
 * speak Xlib over a connection opened for that one call. An exit status is collected once and
 * kept, because a reaped pid must not be signalled or waited for again.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace window_test {

namespace {

using Clock = std::chrono::steady_clock;

// Builds a child's environment from this process's own: entries named in extra are dropped first
// and then added back with their new value, so no name from extra appears twice.
std::vector<std::string> Environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (extra.count(name) == 0) out.push_back(text);
    }
    for (const auto& [name, value] : extra) {
        if (!value.empty()) out.push_back(name + "=" + value);  // an empty value removes the variable
    }
    return out;
}

// The result borrows the strings' own buffers, so the vector passed in has to outlive it and stay
// unchanged until the exec. The null at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& text : strings) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Waits for a child; -1 when it is still running at the deadline.
int WaitFor(pid_t pid, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A normal exit gives its own code and a signal gives 128 plus its number, as shells do:
        // SIGKILL, 9, becomes 137.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A failed waitpid, for instance on a pid that is not a child, gives the same -1 as a
        // timeout.
        if (done < 0) return -1;
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads until there is nothing left or an error comes. The descriptor has to be non-blocking, as
// Start makes the terminal; on a blocking one the last read would wait for more output instead of
// returning.
void Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

// A file that does not exist reads as an empty string, which lets callers poll for one the program
// has yet to write.
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

// Gives the first match in PATH order, or an empty string. Passed on as argv[0], the empty string
// makes execve fail, so a missing tool shows up in RunProgram as status 127.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Returns stdout and stderr mixed in one string. argv[0] must be a path, because execve does not
// search PATH. The one timeout covers both reading the output and waiting for the exit; status
// stays -1 when the pipe fails or the time runs out, and the text read so far is still returned.
std::string RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       int timeout_ms, int& status, const std::string& directory) {
    int out[2];
    status = -1;
    // O_CLOEXEC closes the pipe's own two descriptors at the exec. The copies dup2 makes do not
    // carry the flag, so the program keeps just its standard streams.
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = Environment(env);
    auto arg_pointers = Pointers(args);
    auto env_pointers = Pointers(environment);
    // The argument and environment arrays are ready before the fork, so the child has only system
    // calls left to make.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        // _exit leaves without running the exit handlers or flushing the stdio buffers the child
        // copied from the test process. 125 stands for a failed chdir and 127 for a failed exec.
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(125);
        execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
    // The parent must give up its write end, or read would never report end of file once the child
    // is gone.
    close(out[1]);
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd watch{out[0], POLLIN, 0};
    while (Clock::now() < deadline) {
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        // At least 1 ms is passed, since a negative timeout would make poll wait without limit. A
        // timeout or an interrupted poll just goes back to the deadline check.
        if (poll(&watch, 1, std::max(left, 1)) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    // Output has ended or time is up; the child gets what remains of the budget to exit, and at
    // least 1 ms.
    status = WaitFor(
        pid,
        std::max<int>(1, static_cast<int>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count())));
    // The blocking waitpid after SIGKILL reaps the child, so that no zombie is left behind.
    if (status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return text;
}

// ---------------------------------------------------------------------------

XServer::~XServer() {
    // The manager goes first because it is a client of the server. The test for a positive pid
    // matters: after a failed fork the field holds -1, and kill with -1 signals every process it
    // may reach.
    if (manager_ > 0) {
        kill(manager_, SIGTERM);
        if (WaitFor(manager_, 5000) < 0) {
            kill(manager_, SIGKILL);
            waitpid(manager_, nullptr, 0);
        }
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (WaitFor(pid_, 5000) < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
}

bool XServer::Start(std::string& error, const std::string& screen) {
    const std::string xvfb = FindProgram("Xvfb");
    int number[2];
    // A plain pipe without O_CLOEXEC, because Xvfb has to inherit the write end across the exec
    // and is told its number on the command line.
    if (pipe(number) != 0) {
        error = "no pipe";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(number[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(number[1]);
        // Xvfb picks a free display itself and writes its number to the descriptor.
        const std::string depth = screen + "x24";
        // A screen of "640x480" is passed as "640x480x24". With -noreset the server keeps its
        // state when the last client disconnects, which happens here between the short connections
        // of the separate calls.
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", depth.c_str(), "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(number[1]);
    std::string text;
    pollfd watch{number[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The newline marks the number as complete: without it, a read that ended after the "1" of
    // "12" would pass for display 1. The 200 ms poll lets the loop look at the deadline again.
    while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
        if (poll(&watch, 1, 200) <= 0) continue;
        char buffer[64];
        const ssize_t got = read(number[0], buffer, sizeof buffer);
        // End of file means that Xvfb has gone, or was never started, so there is no point in
        // waiting out the 30 seconds.
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(number[0]);
    // On failure pid_ stays set, and the destructor stops and reaps the process.
    if (text.find('\n') == std::string::npos) {
        error = "Xvfb did not report a display";
        return false;
    }
    // "99" and a newline become ":99".
    display_ = ":" + text.substr(0, text.find('\n'));
    return true;
}

// Needs the display name from Start. It waits in two steps under one 60 second deadline: first for
// the manager's property on the root window, then for a probe window to be framed.
bool XServer::StartWindowManager(std::string& error) {
    const std::string openbox = FindProgram("openbox");
    if (openbox.empty()) {
        error = "openbox is not installed";
        return false;
    }
    std::vector<std::string> environment = Environment({{"DISPLAY", display_}});
    auto env_pointers = Pointers(environment);
    manager_ = fork();
    if (manager_ == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execle(openbox.c_str(), "openbox", "--sm-disable", static_cast<char*>(nullptr), env_pointers.data());
        _exit(127);
    }
    // A manager names its own window on the root window early in its
    // start, before it handles the requests of other programs: a window
    // mapped in between is never managed, and SDL waits for it to be mapped
    // for ever. So it is up once it has framed a window of the test's own.
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) {
        error = "cannot open the test's X display";
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool named = false;
    while (!named && Clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        // Success alone is not enough, since the call also succeeds when the property is absent;
        // then it reports no items.
        named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &items, &left, &data) == Success &&
                items == 1;
        if (data != nullptr) XFree(data);
        if (!named) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool up = false;
    // A probe whose request came too early is lost; the next one is not.
    while (named && !up && Clock::now() < deadline) {
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
        // Chosen before the window is mapped, so that the reparenting cannot happen before anyone
        // listens for it.
        XSelectInput(display, probe, StructureNotifyMask);
        XMapWindow(display, probe);
        XFlush(display);
        // Each probe gets 3 seconds, or less near the deadline, before a new window is tried.
        const auto retry = std::min(deadline, Clock::now() + std::chrono::seconds(3));
        while (!up && Clock::now() < retry) {
            XEvent event;
            while (!up && XCheckTypedWindowEvent(display, probe, ReparentNotify, &event)) {
                // A managing window manager puts the window inside a frame, so its parent is then
                // some window other than the root.
                up = event.xreparent.parent != DefaultRootWindow(display);
            }
            if (up) break;
            pollfd watch{ConnectionNumber(display), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(retry - Clock::now()).count();
            // poll sees only the socket. XEventsQueued moves what has arrived into Xlib's queue,
            // where the check above looks, and does not block.
            if (poll(&watch, 1, static_cast<int>(std::max<long long>(left, 1))) > 0)
                XEventsQueued(display, QueuedAfterReading);
        }
        XDestroyWindow(display, probe);
        // True throws away events still queued for the destroyed probe, so the next one starts
        // with an empty queue.
        XSync(display, True);
    }
    XCloseDisplay(display);
    if (!up) error = named ? "openbox did not manage a window" : "openbox did not come up";
    return up;
}

// ---------------------------------------------------------------------------

bool ReadPng(const std::string& path, Rgb& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // Three bytes a pixel with no row padding: 16 by 16 takes 768 bytes. The zeros also serve as
    // the black background for any transparent pixels, because no background colour is passed
    // below.
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// ---------------------------------------------------------------------------

WindowProgram::WindowProgram(std::string binary, std::string display, std::string work_directory)
    : binary_(std::move(binary)), display_(std::move(display)), work_directory_(std::move(work_directory)) {}

// Kills only a program whose exit has not been collected; once status_ is set, the pid may already
// belong to another process.
WindowProgram::~WindowProgram() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) close(terminal_);
}

bool WindowProgram::Start(const std::map<std::string, std::string>& env, std::string& error) {
    // O_NOCTTY keeps the test process from taking the terminal as its own, and O_CLOEXEC keeps the
    // master side out of the program.
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
        error = "no pseudo-terminal";
        return false;
    }
    const std::string terminal_name = ptsname(terminal_);
    // Drain depends on this: a read with nothing waiting has to return at once.
    fcntl(terminal_, F_SETFL, O_NONBLOCK);
    std::map<std::string, std::string> all = env;
    // The trace says when the window is the one that stays: see WaitForWindow.
    if (all.count("MOVARIX_TRACE") == 0) all["MOVARIX_TRACE"] = work_directory_ + "/../window-trace.txt";
    trace_path_ = all["MOVARIX_TRACE"];
    // A trace left from an earlier run would already contain the words WaitForWindow looks for and
    // end its wait too soon.
    unlink(trace_path_.c_str());
    // The window keeps its place in a folder of the test's own, afresh for
    // each start unless the test names one.
    if (all.count("XDG_STATE_HOME") == 0) {
        all["XDG_STATE_HOME"] = work_directory_ + "/../state";
        std::error_code ignored;
        std::filesystem::remove_all(all["XDG_STATE_HOME"], ignored);
    }
    // These three are set after the test's own variables and override them. The empty
    // WAYLAND_DISPLAY makes Environment leave that variable out.
    all["DISPLAY"] = display_;
    all["SDL_VIDEODRIVER"] = "x11";
    all["WAYLAND_DISPLAY"] = "";
    std::vector<std::string> args = {binary_};
    std::vector<std::string> environment = Environment(all);
    auto arg_pointers = Pointers(args);
    auto env_pointers = Pointers(environment);
    const std::string out_path = work_directory_ + "/../stdout.txt";
    const std::string err_path = work_directory_ + "/../stderr.txt";
    pid_ = fork();
    if (pid_ == 0) {
        // A session of its own, whose controlling terminal is the pty; no
        // core from a signal that would dump one.
        setsid();
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // Every signal as a program started from a terminal has it, whatever
        // the test runner was started with (a background job ignores SIGINT).
        for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        // The signal mask passes through fork and exec just as ignored signals do, and a blocked
        // signal would stay pending instead of reaching the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The first terminal a session leader opens without O_NOCTTY becomes its controlling
        // terminal, so this has to come after setsid. The program's standard streams go elsewhere;
        // what it writes to the terminal itself ends up in terminal_output_.
        const int slave = open(terminal_name.c_str(), O_RDWR);
        if (slave < 0) _exit(126);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Only after the output files are open, since relative paths to them would otherwise be
        // looked up from the new directory. A relative binary_ is resolved from that directory.
        if (chdir(work_directory_.c_str()) != 0) _exit(125);
        execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
    // True says only that the fork worked. A failed exec appears later as exit code 127 from
    // WaitForExit.
    return pid_ > 0;
}

std::string WindowProgram::X(const std::vector<std::string>& argv, int& status) {
    return RunProgram(argv, {{"DISPLAY", display_}}, 30000, status);
}

// Has to succeed before any method that uses window_. One deadline covers both waiting for the
// trace and settling on a window; the result is the decimal window id, or empty on timeout or when
// the program exits.
std::string WindowProgram::WaitForWindow(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::string xdotool = FindProgram("xdotool");
    // The window SDL makes first can be made anew for its renderer; once the
    // machine has shown a screen the host has its window for good.
    while (ReadWhole(trace_path_).find(" present ") == std::string::npos) {
        // WaitForExit(0) is true for any collected exit, code 0 included, because it tests whether
        // there is a status and not its value. It also empties the terminal on every pass.
        if (Clock::now() >= deadline || WaitForExit(0)) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (Clock::now() < deadline) {
        int status = 0;
        // Only one that is shown, and still the same a moment later, counts.
        std::string found = X({xdotool, "search", "--onlyvisible", "--name", "Movarix"}, status);
        std::stringstream lines(found);
        std::string line;
        std::string last;
        // stderr is mixed into the output, so only lines made wholly of digits are taken as ids,
        // and the last of them wins.
        while (status == 0 && std::getline(lines, line)) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) last = line;
        }
        // Two searches in a row must agree. If they find A, B and B, the third pass returns B; a
        // search that finds nothing clears the candidate and the count starts over.
        if (!last.empty() && last == window_) return window_;
        window_ = last;
        if (WaitForExit(0)) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    window_.clear();
    return {};
}

// The keys go to whichever window has the focus, so the focus is moved first and a failure there
// stops before anything is typed.
bool WindowProgram::TypeText(const std::string& text) {
    const std::string xdotool = FindProgram("xdotool");
    int status = 0;
    X({xdotool, "windowfocus", "--sync", window_}, status);
    if (status != 0) return false;
    X({xdotool, "type", "--delay", "0", text}, status);
    return status == 0;
}

// Takes key names separated by white space: "ctrl+a Return" becomes two arguments and so two key
// presses, 80 ms apart.
bool WindowProgram::TypeKeys(const std::string& keys) {
    const std::string xdotool = FindProgram("xdotool");
    int status = 0;
    X({xdotool, "windowfocus", "--sync", window_}, status);
    if (status != 0) return false;
    std::vector<std::string> argv = {xdotool, "key", "--delay", "80"};
    std::stringstream names(keys);
    std::string name;
    while (names >> name) argv.push_back(name);
    X(argv, status);
    return status == 0;
}

// Captures the program's window alone, whereas ScreenShot, which differs only in a capital letter,
// captures the whole root window. The "png:" prefix fixes the format whatever the file's
// extension.
bool WindowProgram::Screenshot(const std::string& path) {
    int status = 0;
    X({FindProgram("import"), "-window", window_, "png:" + path}, status);
    return status == 0;
}

bool WindowProgram::ScreenShot(const std::string& path) {
    int status = 0;
    X({FindProgram("import"), "-window", "root", "png:" + path}, status);
    return status == 0;
}

std::optional<Geometry> WindowProgram::WindowGeometry() {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) return std::nullopt;
    // A window that is gone is an error, not the end of the test.
    auto* const previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto window = static_cast<Window>(std::stoul(window_));
    XWindowAttributes attributes{};
    std::optional<Geometry> out;
    Window child = None;
    int x = 0;
    int y = 0;
    // The window's own x and y are relative to the manager's frame, so its top left corner is
    // translated to root coordinates.
    if (XGetWindowAttributes(display, window, &attributes) != 0 &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
        out = Geometry{x, y, attributes.width, attributes.height};
    }
    // Brings in any outstanding errors while the quiet handler is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return out;
}

std::optional<WindowProgram::SizeHints> WindowProgram::NormalHints() {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) return std::nullopt;
    auto* const previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSizeHints* hints = XAllocSizeHints();
    long given = 0;
    std::optional<SizeHints> out;
    if (hints != nullptr && XGetWMNormalHints(display, static_cast<Window>(std::stoul(window_)), hints, &given) != 0) {
        SizeHints got;
        if (hints->flags & PMinSize) {
            got.min_width = hints->min_width;
            got.min_height = hints->min_height;
        }
        // An aspect is reported only when the smallest and largest ratios are equal, compared by
        // cross multiplication: 4:3 and 8:6 match because 4 * 6 and 8 * 3 are both 24.
        if ((hints->flags & PAspect) &&
            hints->min_aspect.x * hints->max_aspect.y == hints->max_aspect.x * hints->min_aspect.y) {
            got.aspect_width = hints->min_aspect.x;
            got.aspect_height = hints->min_aspect.y;
        }
        out = got;
    }
    if (hints != nullptr) XFree(hints);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return out;
}

// Leaves the window at 0,0, so a test that needs it elsewhere has to move it afterwards.
bool WindowProgram::ResizeWindow(int width, int height) {
    // At the screen's corner, so that a screenshot of the window is whole.
    int status = 0;
    X({FindProgram("xdotool"), "windowmove", "--sync", window_, "0", "0"}, status);
    if (status != 0) return false;
    X({FindProgram("xdotool"), "windowsize", "--sync", window_, std::to_string(width), std::to_string(height)}, status);
    return status == 0;
}

namespace {

// A path as a file URI: every byte but the unreserved ones and the slashes
// percent-encoded.
std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, because a negative char would be invalid for isalnum and would give a negative
    // index into hex.
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High four bits first: a space, 32, gives 2 and 0, hence "%20".
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// The next event of the connection within the deadline.
bool NextEvent(Display* display, Clock::time_point deadline, XEvent& event) {
    for (;;) {
        // Asked before polling, as events may already sit in Xlib's queue, where the socket no
        // longer shows them. XPending also sends off buffered requests.
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}

}  // namespace

// The source's part of XDND version 5: enter with the one type, a position
// over the window's middle, and once it is accepted, the drop; the
// selection is handed over on request, and the target says it has finished.
bool WindowProgram::DropPath(const std::string& path, std::string& error) {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) {
        error = "cannot open the display";
        return false;
    }
    const Window target = static_cast<Window>(std::stoul(window_));
    const auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
               leave = atom("XdndLeave"), selection = atom("XdndSelection"), copy = atom("XdndActionCopy"),
               uri_list = atom("text/uri-list");
    // Never mapped: it serves only as the sender named in the messages and as the owner of the
    // selection.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the first message, so that the target can ask for the data as soon as it hears
    // of the drag.
    XSetSelectionOwner(display, selection, source, CurrentTime);
    const auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.display = display;
        message.xclient.window = target;
        message.xclient.message_type = type;
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(source);
        message.xclient.data.l[1] = l1;
        message.xclient.data.l[2] = l2;
        message.xclient.data.l[3] = l3;
        message.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &message);
        XFlush(display);
    };
    // Every way out after this point goes through here, so the source window and the connection
    // are always released.
    const auto finish = [&](bool result) {
        XDestroyWindow(display, source);
        XCloseDisplay(display);
        return result;
    };

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && count == 1) {
        // Xlib hands over 32-bit property items as longs, so the value is read as an Atom and not
        // as a 32-bit integer.
        version = static_cast<long>(*reinterpret_cast<Atom*>(data));
    }
    if (data != nullptr) XFree(data);
    if (version < 3) {
        error = "the window does not say it takes drops (XdndAware)";
        return finish(false);
    }
    // The lower of the two sides' versions is used; it goes into the top byte of the enter
    // message, and the clear lowest bit there says that the types are listed in the message
    // itself.
    const long used = std::min(version, 5L);
    Window child = 0;
    int x = 0, y = 0;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2, &x,
                          &y, &child);
    send(enter, used << 24, static_cast<long>(uri_list), None, None);
    // The root position is packed with x in the upper 16 bits and y in the lower: 320,240 becomes
    // 320 * 65536 + 240 = 20971760.
    send(position, 0, static_cast<long>(x) << 16 | y, CurrentTime, static_cast<long>(copy));

    const std::string text = FileUri(path) + "\r\n";
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    XEvent event{};
    while (NextEvent(display, deadline, event)) {
        // Only the first status is acted on; later ones must not send a second drop.
        if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
            if ((event.xclient.data.l[1] & 1) == 0) {
                send(leave, 0, 0, 0, 0);
                error = "the window would not take text/uri-list";
                return finish(false);
            }
            send(drop, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused, and it stays so for any
            // type but text/uri-list.
            reply.xselection.property = None;
            if (request.target == uri_list) {
                // Old-style requestors name no property; by convention the target atom then serves
                // as its name.
                const Atom property = request.property != None ? request.property : request.target;
                // The data has to be in place before the notification goes out, because the
                // requestor reads it on that signal.
                XChangeProperty(display, request.requestor, property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                reply.xselection.property = property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            // True means the target reported the end of the drop, not what it made of the path.
            return finish(true);
        }
    }
    error = dropped ? "the window did not finish the drop" : "the window did not answer the drag";
    return finish(false);
}

std::string WindowProgram::Title() {
    int status = 0;
    std::string name = X({FindProgram("xdotool"), "getwindowname", window_}, status);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return status == 0 ? name : std::string();
}

bool WindowProgram::MoveWindow(int x, int y) {
    int status = 0;
    X({FindProgram("xdotool"), "windowmove", "--sync", window_, std::to_string(x), std::to_string(y)}, status);
    return status == 0;
}

// Asks the program to close the way a window manager's close button does, and leaves it to the
// program to act. True means only that the message was sent; WaitForExit tells whether it quit.
bool WindowProgram::CloseWindow() {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(window_));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return sent != 0;
}

void WindowProgram::Signal(int signal_number) {
    if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

// Gives nothing while the program still runs; a timeout of 0 looks just once. waitpid can deliver
// the status a single time, so it is kept and returned to later calls.
std::optional<int> WindowProgram::WaitForExit(int timeout_ms) {
    if (status_) return status_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Emptied on every pass, since a program writing to a full terminal would block and never
        // exit.
        if (terminal_ >= 0) Drain(terminal_, terminal_output_);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            // Picks up what was written between the last drain and the exit.
            if (terminal_ >= 0) Drain(terminal_, terminal_output_);
            return status_;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Returns everything since the start, not just what is new since the last call.
std::string WindowProgram::TerminalOutput() {
    if (terminal_ >= 0) Drain(terminal_, terminal_output_);
    return terminal_output_;
}

// Reads the file as it stands now, so the text can be incomplete until the program has exited.
std::string WindowProgram::StandardOutput() const { return ReadWhole(work_directory_ + "/../stdout.txt"); }
std::string WindowProgram::StandardError() const { return ReadWhole(work_directory_ + "/../stderr.txt"); }

}  // namespace window_test
