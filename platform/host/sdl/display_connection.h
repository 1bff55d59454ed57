#pragma once
// What the host asks of the display server itself, beside SDL: the file
// descriptor of a window's connection to its display server, for
// waiting on it directly: SDL's own event wait reads the connection several
// times each time it wakes, which at the machine's retrace rate costs more
// than the wait.

#include <SDL.h>

namespace platform::sdl {

// The X connection of the window, or -1 where the window is not on X.
int DisplayConnectionFd(SDL_Window* window);

// Tells an X window manager the window's smallest size and the one shape
// it may take when resized; elsewhere nothing.
void AskForAspect(SDL_Window* window, int min_width, int min_height, int aspect_width, int aspect_height);

// Whether a window manager runs on the window's X display, one that can be
// asked to make a window fullscreen; true where the window is not on X.
bool WindowManagerRuns(SDL_Window* window);

// Where the window is on an X screen and how big, as the server has it
// (SDL learns of a move by another client late or not at all); false where
// the window is not on X.
bool WindowPlace(SDL_Window* window, SDL_Rect& place);

}  // namespace platform::sdl
