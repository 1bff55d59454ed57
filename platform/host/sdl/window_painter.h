#pragma once
// The two ways the window host paints its picture, behind one interface:
// as a texture that the graphics card scales, or scaled here into the
// window's own pixels, where OpenGL is only a software rasterizer.

#include <SDL.h>

#include <array>
#include <memory>

#include "platform/host/sdl/window_layout.h"
#include "platform/render/render.h"

namespace platform::sdl {

// The image rows that differ from what the window shows.
using ChangedRows = std::array<bool, ScanLines>;

class WindowPainter {
public:
    virtual ~WindowPainter() = default;

    // Shows the image, whose rows marked in changed differ from what was
    // painted last, and clears the marks; whole paints all of it and the
    // black around it, for a window resized, uncovered or switched to or
    // from fullscreen. With nothing changed and not whole, sends nothing.
    virtual void Paint(const Image& image, ChangedRows& changed, bool whole) = 0;
};

// A texture, scaled by the renderer; the painter owns the renderer. Sharp
// scaling goes through a texture of the next whole multiple, drawn linearly
// into the frame.
std::unique_ptr<WindowPainter> MakeTexturePainter(SDL_Renderer* renderer, Scaling scaling);

// The window's own pixels, when they are 32 bits each; null when they are not.
std::unique_ptr<WindowPainter> MakeSurfacePainter(SDL_Window* window, Scaling scaling);

}  // namespace platform::sdl
