// Apart from the rest of the host, so that Xlib's macros stay here.
#include "platform/host/sdl/display_connection.h"

#include <SDL_syswm.h>

#if defined(MOVARIX_XLIB)
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace platform::sdl {

int DisplayConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display != nullptr) {
        return ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
    return -1;
}

void AskForAspect(SDL_Window* window, int min_width, int min_height, int aspect_width, int aspect_height) {
#if defined(MOVARIX_XLIB)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return;
    }
    Display* display = info.info.x11.display;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) return;
    long given = 0;
    XGetWMNormalHints(display, info.info.x11.window, hints, &given);
    // SDL's own hints (where the window goes, its smallest size) stay.
    hints->flags |= PMinSize | PAspect;
    hints->min_width = min_width;
    hints->min_height = min_height;
    hints->min_aspect.x = hints->max_aspect.x = aspect_width;
    hints->min_aspect.y = hints->max_aspect.y = aspect_height;
    XSetWMNormalHints(display, info.info.x11.window, hints);
    XFree(hints);
    XFlush(display);
#else
    (void)window;
    (void)min_width;
    (void)min_height;
    (void)aspect_width;
    (void)aspect_height;
#endif
}

#if defined(MOVARIX_XLIB)
namespace {

bool g_x_error = false;

int NoteXError(Display*, XErrorEvent*) {
    g_x_error = true;
    return 0;
}

// The window a _NET_SUPPORTING_WM_CHECK property of this window names, or None.
Window CheckWindowOf(Display* display, Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && items == 1 && data != nullptr) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return named;
}

}  // namespace
#endif

bool WindowManagerRuns(SDL_Window* window) {
#if defined(MOVARIX_XLIB)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return true;
    }
    // A manager that follows the desktop conventions names a window of its
    // own on the root window, and that window names itself. One that has
    // ended can leave the root's property behind, naming a window that is
    // gone: asking about it is an error, caught here.
    Display* display = info.info.x11.display;
    const Window named = CheckWindowOf(display, DefaultRootWindow(display));
    if (named == None) return false;
    XSync(display, False);
    g_x_error = false;
    auto* const previous = XSetErrorHandler(NoteXError);
    const Window itself = CheckWindowOf(display, named);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !g_x_error && itself == named;
#else
    (void)window;
    return true;
#endif
}

bool WindowPlace(SDL_Window* window, SDL_Rect& place) {
#if defined(MOVARIX_XLIB)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return false;
    }
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    Window child = None;
    int x = 0;
    int y = 0;
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 ||
        XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
        return false;
    }
    place = {x, y, attributes.width, attributes.height};
    return true;
#else
    (void)window;
    (void)place;
    return false;
#endif
}

}  // namespace platform::sdl
