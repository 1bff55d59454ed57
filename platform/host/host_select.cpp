/*
 * Picks one host and starts it through its factory. A host named in the environment is final: if
 * it fails, its error goes back and no other is tried. Without a name, a window that fails to open
 * only leads on to the terminal.
 */
#include "platform/host/host_select.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace platform {

std::unique_ptr<Host> ChooseHost(std::string& error) {
    const char* chosen = std::getenv("MOVARIX_VIDEO");
    // Any case: MOVARIX_VIDEO=SDL means what it says.
    std::string video = chosen ? chosen : "";
    for (char& c : video) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (video == "sdl") return sdl::MakeHost(error);
    if (video == "terminal") return terminal::MakeHost(error);
    if (video == "headless") return headless::MakeHost(error);
    // An empty variable counts as unset. The message quotes chosen, with the user's own capitals.
    if (!video.empty()) {
        error = std::string("MOVARIX_VIDEO must be sdl, terminal or headless, not \"") + chosen + "\"";
        return nullptr;
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Kept apart from error, so a window's failure is not reported when the terminal then starts.
    std::string window_error;
    if ((display && *display) || (wayland && *wayland)) {
        if (auto host = sdl::MakeHost(window_error)) return host;
    }
    // Both ends are needed: with output sent to a file the terminal host is not tried.
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        if (auto host = terminal::MakeHost(error)) return host;
        return nullptr;
    }
    error = window_error.empty() ? "there is no display and no terminal to show the screen on"
                                 : window_error + ", and there is no terminal to fall back on";
    return nullptr;
}

}  // namespace platform
