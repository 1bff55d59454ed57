#pragma once
// The file descriptor of a window's connection to its display server, for
// waiting on it directly: SDL's own event wait reads the connection several
// times each time it wakes, which at the machine's retrace rate costs more
// than the wait.

#include <SDL.h>

namespace platform::sdl {

// The X connection of the window, or -1 where the window is not on X.
int DisplayConnectionFd(SDL_Window* window);

}  // namespace platform::sdl
