#pragma once
// The window's size, place and fullscreen state kept from one run to the
// next, in a file of one line ("window" in the folder the settings name).
// It is read once as the window opens and written as the program ends;
// what is found there is only a wish: a link, a folder, a named pipe or
// anything but the one line written is no placement at all, and a
// placement read is fitted to the screens there are (window_layout.h).

#include <optional>
#include <string>

#include "platform/host/sdl/window_layout.h"

namespace platform::sdl {

// The file of a folder, where the placement is kept.
std::string PlacementFile(const std::string& folder);

// The placement kept in the folder, or none.
std::optional<WindowPlacement> LoadPlacement(const std::string& folder);

// Keeps the placement for the next run, making the folder (and those above
// it) as needed; false, with the reason in error.
bool SavePlacement(const std::string& folder, const WindowPlacement& placement, std::string& error);

}  // namespace platform::sdl
