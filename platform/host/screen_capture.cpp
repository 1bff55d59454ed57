/*
 * Saves what is on the screen as single PNGs or as a running recording, and answers with sentences
 * for the user. FreeName picks the path for both, asking for the pictures folder on first need. A
 * recording exists exactly while recording_ is set: ToggleRecording creates or ends it, and Shown
 * feeds it each picture the host presents. Picture times are rounded down to a retrace, so that
 * start, pictures and stop lie on one grid.
 */
#include "platform/host/screen_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/shared/output_file.h"
#include "platform/shared/printable.h"

extern char** environ;

namespace platform {

namespace {

// What xdg-user-dir says of the pictures folder, when it says a folder. It
// is given two seconds; a tool that hangs is ended and not waited for again.
std::string PicturesFolder() {
    int out[2];
    // Both ends close in the tool when it is executed; only the copy that dup2 puts on its
    // standard output stays open, as a copy does not inherit the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char name[] = "xdg-user-dir";
    char which[] = "PICTURES";
    char* argv[] = {name, which, nullptr};
    // A group of its own, so that what a hung tool started ends with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, name, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the reading starts: while it is open, read would never
    // report the end and a good answer would run into the time limit.
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        bool ended = false;  // the tool closed its output: its answer is whole
        timespec started{};
        clock_gettime(CLOCK_MONOTONIC, &started);
        // An answer that grows past 4096 bytes leaves the loop with ended still false, so it is
        // thrown away below like an unfinished one.
        while (!ended && text.size() <= 4096) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long spent_ms =
                (now.tv_sec - started.tv_sec) * 1000LL + (now.tv_nsec - started.tv_nsec) / 1000000;
            if (spent_ms >= 2000) break;
            pollfd ready{out[0], POLLIN, 0};
            // Each wait gets only what is left of the two seconds: after 1500 ms spent, at most
            // 500 ms more, however often the tool writes.
            const int polled = poll(&ready, 1, static_cast<int>(2000 - spent_ms));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) break;
            char buffer[512];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ended = got == 0;
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        // One that has not ended by now is ended; either way it is reaped.
        int status = 0;
        // Zero means the tool is still running, even if it has closed its output; its complete
        // answer is kept all the same.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            // The negative number signals the whole group, whose id is the tool's pid because the
            // group was set to 0 at the spawn. The blocking wait after it then collects the killed
            // tool.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (!ended) text.clear();
    }
    close(out[0]);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    struct stat info {};
    // A path with a line break inside, or one that is no existing folder, counts as no answer, and
    // the caller falls back.
    if (text.empty() || text.find('\n') != std::string::npos || stat(text.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return {};
    }
    return text;
}

// "/films/PLASMA.FLI" gives "PLASMA". Without a slash, npos + 1 wraps to 0 and the whole name is
// used; a dot in first place is kept, so ".film" stays as it is.
std::string StemOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// lstat does not follow links, so a dangling link counts as taken. So does a path that fails for
// another reason than absence, such as a folder that may not be searched.
bool Taken(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace

// Were the period 14 and the time 45, this would give 45 - 3 = 42.
std::int64_t ShownAtNs(HostPort& port) {
    const std::int64_t now = port.NowNs();
    return now - now % RetracePeriodNs;
}

// An animation's picture is named after its file and the count of pictures
// shown since it was opened; anything else after the time of day.
std::string ScreenCapture::FreeName(HostPort& port, const Image& shown, const char* suffix) {
    // The flag is set before the search, so the tool runs at most once for each object, even when
    // it finds nothing. A folder already set is kept and the tool is not run.
    if (!folder_found_) {
        folder_found_ = true;
        if (folder_.empty()) folder_ = PicturesFolder();
        if (folder_.empty()) folder_ = ".";
    }
    std::string base;
    const std::string file = port.ShownFile();
    if (!file.empty() && shown.width == 320) {
        char picture[32];
        std::snprintf(picture, sizeof picture, "-%04lld", static_cast<long long>(port.PicturesSinceOpen()));
        base = StemOf(file) + picture;
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "movarix-%Y%m%d-%H%M%S", &local);
        base = stamp;
    }
    base = folder_ + "/" + base + suffix;
    // The first try has no number, then "-2" up to "-999" follow; an empty result tells the caller
    // that all were taken.
    for (int count = 1; count < 1000; ++count) {
        const std::string path = count == 1 ? base + ".png" : base + "-" + std::to_string(count) + ".png";
        if (!Taken(path)) return path;
    }
    return {};
}

std::string ScreenCapture::Screenshot(const Image& shown, HostPort& port) {
    if (shown.width == 0) return "there is no picture to save yet.";
    const std::string path = FreeName(port, shown, "");
    if (path.empty()) return "cannot save the screen: every name for it is taken.";
    std::vector<std::uint8_t> png;
    // This text stands when EncodePng fails, as it is given no error to fill.
    std::string error = "cannot encode the picture";
    if (!EncodePng(shown, png, DisplayAspectOf(shown.width, shown.height)) ||
        !WriteOutputFile(path, png.data(), png.size(), error)) {
        return "cannot save the screen as " + Printable(path) + ": " + error + ".";
    }
    port.Trace("screenshot", "%s", Printable(path).c_str());
    return "saved the screen as " + Printable(path) + ".";
}

// Expects that no recording is running. The current picture is added at once, so the file begins
// with what is on the screen now; if either step fails, the writer is dropped and Recording()
// stays false.
std::string ScreenCapture::StartRecording(const Image& shown, HostPort& port) {
    const std::string path = FreeName(port, shown, "-recording");
    if (path.empty()) return "cannot record the screen: every name for it is taken.";
    std::string error;
    recording_ = std::make_unique<ApngWriter>();
    const std::int64_t shown_at = ShownAtNs(port);
    if (!recording_->Start(path, shown.width, shown.height, DisplayAspectOf(shown.width, shown.height), error) ||
        !recording_->Add(shown, shown_at, error)) {
        recording_.reset();
        return "cannot record the screen as " + Printable(path) + ": " + error + ".";
    }
    recording_path_ = path;
    // With the machine's time of its first picture, in microseconds.
    port.Trace("record", "start %lld %s", static_cast<long long>(shown_at / 1000), Printable(path).c_str());
    return "recording the screen as " + Printable(path) + ".";
}

// Needs a running recording, which both callers check. The writer is released even when Finish
// fails, while the path stays for the message.
std::string ScreenCapture::StopRecording(HostPort& port) {
    std::string error;
    const std::int64_t shown_until = ShownAtNs(port);
    const bool finished = recording_->Finish(shown_until, error);
    port.Trace("record", "stop %lld", static_cast<long long>(shown_until / 1000));
    recording_.reset();
    if (!finished) return "cannot record the screen as " + Printable(recording_path_) + ": " + error + ".";
    return "recorded the screen as " + Printable(recording_path_) + ".";
}

std::string ScreenCapture::ToggleRecording(const Image& shown, HostPort& port) {
    if (recording_ != nullptr) return StopRecording(port);
    if (shown.width == 0) return "there is no picture to record yet.";
    return StartRecording(shown, port);
}

// An empty answer means there is nothing to tell: no recording runs, or the picture was added.
std::string ScreenCapture::Shown(const Image& shown, HostPort& port, std::int64_t shown_at_ns) {
    if (recording_ == nullptr) return {};
    // Stopping must come first: it still needs the old writer and path, which StartRecording
    // replaces.
    if (shown.width != recording_->width() || shown.height != recording_->height()) {
        // A recording keeps one size: a mode change goes on in a new file.
        const std::string stopped = StopRecording(port);
        return stopped + " " + StartRecording(shown, port);
    }
    std::string error;
    // A negative time asks for the clock now; a given one is rounded down the same way as in
    // ShownAtNs.
    const std::int64_t at = shown_at_ns < 0 ? ShownAtNs(port) : shown_at_ns - shown_at_ns % RetracePeriodNs;
    if (recording_->Add(shown, at, error)) return {};
    // Without a writer, later pictures are ignored until the user starts a new recording, so the
    // failure is reported once.
    recording_.reset();
    return "stopped recording the screen as " + Printable(recording_path_) + ": " + error + ".";
}

}  // namespace platform
