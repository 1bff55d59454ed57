/*
 * Turns the video setting into a call of one host factory. A named choice is final: its failure
 * goes straight back to the caller. Only Any leaves the switch, and then the window comes before
 * the terminal.
 */
#include "platform/host/host_select.h"

#include <unistd.h>

#include "platform/host/host_modules.h"

namespace platform {

namespace {

std::unique_ptr<Host> MakeWindowHost(const StartSettings& settings, std::string& error) {
    return MakeHostOfModule("movarix-sdl.so", settings, error);
}
std::unique_ptr<Host> MakeTerminalHost(const StartSettings& settings, std::string& error) {
    return MakeHostOfModule("movarix-terminal.so", settings, error);
}

}  // namespace

std::unique_ptr<Host> ChooseHost(const StartSettings& settings, std::string& error) {
    switch (settings.video) {
        case VideoChoice::Sdl:
            return MakeWindowHost(settings, error);
        case VideoChoice::Terminal:
            return MakeTerminalHost(settings, error);
        case VideoChoice::Headless:
            return headless::MakeHost(settings, error);
        case VideoChoice::Any:
            break;
    }
    // Kept apart from error, so that a window that fails before a terminal host starts leaves no
    // message with the caller.
    std::string window_error;
    if (settings.x_display || settings.wayland_display) {
        if (auto host = MakeWindowHost(settings, window_error)) return host;
    }
    // Both ends must be a terminal: with output piped to a file, this step is passed over.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        if (auto host = MakeTerminalHost(settings, error)) return host;
        return nullptr;
    }
    error = window_error.empty() ? "there is no display and no terminal to show the screen on"
                                 : window_error + ", and there is no terminal to fall back on";
    return nullptr;
}

}  // namespace platform
