#pragma once
// What the window's end-to-end tests drive: an Xvfb server on a free
// display, the real movarix started on it with a terminal of its own, keys
// typed with xdotool, screenshots taken with ImageMagick's import.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

// The full path of a program on PATH, or empty.
std::string FindProgram(const std::string& name);

// Runs a program to its end in a directory (empty: this one) with extra
// environment (an empty value removes a variable); its standard output and
// error are returned, its status in status (-1 when it did not end in time).
std::string RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       int timeout_ms, int& status, const std::string& directory = {});

class XServer {
public:
    ~XServer();
    // False, with the reason, when the server did not come up.
    bool Start(std::string& error, const std::string& screen = "1280x1024");
    // Starts openbox on the server and waits until it manages windows.
    bool StartWindowManager(std::string& error);
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    pid_t manager_ = -1;
    std::string display_;
};

// Where a window is on the screen and how big, its frame left out.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry&) const = default;
};

struct Rgb {
    std::vector<std::uint8_t> pixels;  // three bytes a pixel
    int width = 0;
    int height = 0;
    const std::uint8_t* At(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

bool ReadPng(const std::string& path, Rgb& image);

// The real program in a window: its own session, with a pseudo-terminal as
// its controlling terminal, standard output to a file.
class WindowProgram {
public:
    WindowProgram(std::string binary, std::string display, std::string work_directory);
    ~WindowProgram();

    bool Start(const std::map<std::string, std::string>& env, std::string& error);
    // The window's id once it is there, or empty.
    std::string WaitForWindow(int timeout_ms);
    bool TypeKeys(const std::string& keys);
    // Types the text as fast as the server takes it, as a paste would come.
    bool TypeText(const std::string& text);
    bool Screenshot(const std::string& path);
    // The whole screen, not only the window.
    bool ScreenShot(const std::string& path);
    std::optional<Geometry> WindowGeometry();
    // What the window tells a window manager: its smallest size and the
    // shape it keeps (0 where it does not say).
    struct SizeHints {
        int min_width = 0;
        int min_height = 0;
        int aspect_width = 0;
        int aspect_height = 0;
    };
    std::optional<SizeHints> NormalHints();
    bool ResizeWindow(int width, int height);
    // Drags a file or folder (a full host path) onto the window and drops
    // it there, as a file manager does: the XDND protocol, offering it as
    // text/uri-list. False, with the reason, when the window did not take it.
    bool DropPath(const std::string& path, std::string& error);
    // The window's title.
    std::string Title();
    // Moves the window (its frame's corner) with the window manager.
    bool MoveWindow(int x, int y);
    // Sends the window manager's close request, as a title bar's close button does.
    bool CloseWindow();
    void Signal(int signal_number);
    // The exit status once the program has ended, or empty when it has not in time.
    std::optional<int> WaitForExit(int timeout_ms);
    // What the program wrote to its terminal and to standard output.
    std::string TerminalOutput();
    std::string StandardOutput() const;
    std::string StandardError() const;
    const std::string& window() const { return window_; }

private:
    std::string X(const std::vector<std::string>& argv, int& status);

    std::string binary_;
    std::string display_;
    std::string work_directory_;
    std::string window_;
    std::string trace_path_;
    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string terminal_output_;
    std::optional<int> status_;
};

}  // namespace window_test
