// The window host: the emulated VGA in an SDL window, the PC keyboard from
// SDL's key and text events, the machine's waits in SDL's event wait.
//
// The picture is what platform/render draws, scaled into a 4:3 frame as
// tall as the window (window_layout.h). The machine presents at its
// retrace when the screen changed; between presents the host redraws only
// for the cursor's and the characters' blink, so a still screen costs
// nothing. Alt+Enter and F11 switch fullscreen and never reach the program;
// nor do the keys of the PC around it (host_keys below): Pause, a picture
// of the screen and a recording of it.
//
// The picture is painted as a texture or into the window's own pixels
// (window_painter.h).
//
// A file or folder dropped on the window is handed to the PC to open, as
// the command line's PATH is. The title names what is shown: the file
// that plays, else the folder the browser is in. The window's size, place
// and fullscreen state are kept from one run to the next (window_state.h),
// and a resize never takes it past the screen's usable area.

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_select.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/screen_capture.h"
#include "platform/host/sdl/display_connection.h"
#include "platform/host/sdl/sdl_keys.h"
#include "platform/host/sdl/window_layout.h"
#include "platform/host/sdl/window_painter.h"
#include "platform/host/sdl/window_state.h"
#include "platform/host/typed_ahead.h"
#include "platform/render/render.h"
#include "platform/shared/cp437.h"
#include "platform/shared/printable.h"

namespace platform::sdl {

namespace {

constexpr std::int64_t NsPerMs = 1'000'000;

// Room for the window's frame and title bar when the window first opens.
constexpr int DecorationAllowance = 64;

// SDL's pass over the events also keeps the screen saver away and hears
// from an input method; it runs this often at least.
constexpr std::int64_t LongestWithoutPassNs = 50 * NsPerMs;

void SleepUntil(std::int64_t deadline_ns) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline_ns / 1'000'000'000);
    until.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

// The non-blank rows of a text screen, as UTF-8 lines.
std::string ScreenLines(const VideoState& video) {
    std::string out;
    if (video.Graphics()) return out;
    for (int row = 0; row < video.rows; ++row) {
        std::string line;
        int last = -1;
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t code = video.text_page[(row * 80 + column) * 2];
            if (code != ' ' && code != 0 && code != 0xFF) last = column;
        }
        if (last < 0) continue;
        AppendCellsUtf8(line, video.text_page + row * 160, last + 1);
        out += line;
        out += '\n';
    }
    return out;
}

// On DOS the farewell stays on the screen; here the window is gone, so it
// goes to the terminal the program was started from, never to standard
// output. A program in the background must not be stopped for writing it.
void WriteToTerminal(const std::string& text) {
    if (text.empty()) return;
    const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    std::signal(SIGTTOU, SIG_IGN);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    close(fd);
}

// Whether a renderer draws through OpenGL that the processor rasterizes.
// Whether the kernel offers a graphics card to render on (a DRM render node).
bool HasRenderNode() {
    DIR* folder = opendir("/dev/dri");
    if (folder == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
    }
    closedir(folder);
    return found;
}

bool SoftwareRasterizer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr) return false;
    constexpr unsigned GlRenderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(get_string(GlRenderer));
    if (name == nullptr) return false;
    for (const char* rasterizer : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (std::strstr(name, rasterizer) != nullptr) return true;
    }
    return false;
}

class SdlHost : public Host {
public:
    explicit SdlHost(const StartSettings& settings) : settings_(settings) {}
    ~SdlHost() override { CloseWindow(); }

    bool Start(std::string& error);

    std::int64_t NowNs() override { return MonotonicNs(); }
    void WaitUntil(std::int64_t deadline_ns) override;
    bool WaitForInput(std::int64_t deadline_ns);
    bool WaitOnConnection(std::int64_t deadline_ns);
    void PumpInput(HostPort& port) override;
    void Present(const VideoState& video) override;
    void Shutdown(HostPort& port, int exit_code) override;
    void PauseChanged(bool paused) override;

private:
    // A drop needs the port; elsewhere (a wait, the linger) it is null and a
    // drop is let go.
    void HandleEvent(const SDL_Event& event, HostPort* port = nullptr);
    bool TakeHostKey(const SDL_KeyboardEvent& key, HostPort& port);
    void ShowTitle();
    void Record();
    bool ChoosePainter();
    void RenderText(RenderPhase phase);
    void ShowImage();
    // Draws all of the picture and the black around it.
    void Draw();
    void RefreshBlink();
    void ToggleFullscreen();
    void Linger(std::int64_t duration_ns);
    void HandleDrop(const SDL_DropEvent& drop, HostPort* port);
    void RetitleFrom(HostPort& port);
    void KeepOnScreen();
    void FinishPlacing();
    std::vector<ScreenArea> Screens() const;
    FrameInsets Frame() const;
    void KeepPlacement();
    enum class Leaving { Stay, Process };
    void CloseWindow(Leaving leaving = Leaving::Stay);

    const StartSettings settings_;
    SDL_Window* window_ = nullptr;
    int connection_fd_ = -1;  // the window's X connection, waited on directly
    bool pumped_ = false;     // no call to SDL since it last took in the events
    std::int64_t last_pass_ns_ = 0;
    std::unique_ptr<WindowPainter> painter_;
    Scaling scaling_ = Scaling::Sharp;
    bool sdl_started_ = false;
    bool fullscreen_ = false;
    bool by_hand_ = false;  // fullscreen without a window manager
    SDL_Rect windowed_{};   // where the window was before that
    bool graphics_shown_ = false;

    // The picture as last rendered, and its rows that the window does not
    // show yet. A mode 13h picture is a row of index bytes a row and the
    // DAC, kept to see which rows a frame changes; a new text picture is
    // rendered beside the last one and compared with it.
    Image image_;
    Image next_image_;
    ChangedRows changed_rows_{};
    bool graphics_rendered_ = false;

    ShownScreen shown_;

    KeyTranslator keys_;
    TypedAhead typed_;

    bool drop_taken_ = false;          // the set of files being dropped has given its one
    bool title_due_ = true;            // something new was presented: the title may change
    std::int64_t present_at_ns_ = -1;  // the machine's time of the picture being shown
    std::string title_;                // the title the window has
    std::string title_name_;           // the long name of what is shown, printable
    bool placement_kept_ = false;
    // Where the window's own pixels are to be, until the window manager has
    // put its frame around them (it places the frame where they were asked for).
    std::optional<SDL_Point> placing_;

    // The machine, once it has asked for input: what is shown is recorded
    // on its clock.
    HostPort* port_ = nullptr;
    ScreenCapture capture_;
    bool paused_ = false;
};

// The last name of a host path; a root is itself.
std::string LastName(const std::string& path) {
    const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (path.size() <= 1 || slash == std::string::npos) return path;
    std::string name = path.substr(slash + 1);
    if (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

bool SdlHost::Start(std::string& error) {
    // The program's own handlers turn SIGINT and SIGTERM into a break.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A browser left open must not keep the screen saver away; playback does.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Only the displays the environment names: without one SDL would
    // settle for a window nobody can see, and probing for the others
    // leaves messages behind.
    if (!settings_.video_driver_chosen) {
        std::string drivers;
        if (settings_.x_display) drivers = "x11";
        if (settings_.wayland_display) drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            error = "there is no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return false;
    }
    sdl_started_ = true;
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !settings_.video_driver_chosen && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "there is no display to open a window on";
        CloseWindow();
        return false;
    }
    for (SDL_EventType ignored : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                                  SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION}) {
        SDL_EventState(ignored, SDL_IGNORE);
    }

    // The largest whole scale of the 80-column text screen that fits the
    // desktop, as the program starts in text mode; below twice, the largest
    // 4:3 frame that does.
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
    }
    WindowSize size = FirstWindowSize(usable.w, usable.h - DecorationAllowance);
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    // A kept placement is fitted once with room for a title bar, and again
    // once the window manager has said how big its frame is.
    const std::optional<WindowPlacement> kept = LoadPlacement(settings_.window_state_folder);
    bool placed = false;
    if (kept) {
        const WindowPlacement fitted = FitPlacement(*kept, Screens(), {DecorationAllowance, 0, 0, 0}, placed);
        size = {fitted.width, fitted.height};
        if (placed) {
            x = fitted.x;
            y = fitted.y;
        }
    }
    window_ =
        SDL_CreateWindow("Movarix", x, y, size.width, size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        CloseWindow();
        return false;
    }
    scaling_ = settings_.scaling == WindowScaling::Integer ? Scaling::Integer : Scaling::Sharp;
    if (!ChoosePainter()) {
        error = std::string("cannot draw in a window (") + SDL_GetError() + ")";
        CloseWindow();
        return false;
    }
    // After the renderer, which can make the window anew. The aspect keeps
    // a resized window the picture's shape, with no black around it.
    SDL_SetWindowMinimumSize(window_, SmallestWindow.width, SmallestWindow.height);
    AskForAspect(window_, SmallestWindow.width, SmallestWindow.height, 4, 3);
    connection_fd_ = DisplayConnectionFd(window_);
    if (kept) {
        const WindowPlacement fitted = FitPlacement(*kept, Screens(), Frame(), placed);
        if (fitted.width != size.width || fitted.height != size.height) {
            SDL_SetWindowSize(window_, fitted.width, fitted.height);
        }
        if (placed) placing_ = SDL_Point{fitted.x, fitted.y};
    }
    SDL_StartTextInput();
    Draw();
    if (kept && kept->fullscreen) ToggleFullscreen();
    return true;
}

std::vector<ScreenArea> SdlHost::Screens() const {
    std::vector<ScreenArea> screens;
    const int count = SDL_GetNumVideoDisplays();
    for (int display = 0; display < count; ++display) {
        SDL_Rect area{};
        if (SDL_GetDisplayUsableBounds(display, &area) != 0 && SDL_GetDisplayBounds(display, &area) != 0) continue;
        if (area.w > 0 && area.h > 0) screens.push_back({area.x, area.y, area.w, area.h});
    }
    return screens;
}

// What the window manager has put around the window; a guess at a title
// bar where it does not say.
FrameInsets SdlHost::Frame() const {
    FrameInsets frame{};
    if (SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) {
        frame = {DecorationAllowance, 0, 0, 0};
    }
    return frame;
}

// A resize the window manager gave more than was asked, or the user made
// bigger than the screen, is taken back to the largest 4:3 window that fits.
void SdlHost::KeepOnScreen() {
    if (fullscreen_ || window_ == nullptr) return;
    SDL_Rect area{};
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 || area.w <= 0 || area.h <= 0) return;
    WindowPlacement now;
    SDL_Rect place{};
    if (!WindowPlace(window_, place)) {
        SDL_GetWindowPosition(window_, &place.x, &place.y);
        SDL_GetWindowSize(window_, &place.w, &place.h);
    }
    now = {place.x, place.y, place.w, place.h, false};
    bool placed = false;
    const WindowPlacement fitted = FitPlacement(now, {{area.x, area.y, area.w, area.h}}, Frame(), placed);
    if (fitted.width == now.width && fitted.height == now.height) return;
    // Made smaller, and moved only as far as it must be to be all on the screen.
    SDL_SetWindowSize(window_, fitted.width, fitted.height);
    if (placed && (fitted.x != now.x || fitted.y != now.y)) SDL_SetWindowPosition(window_, fitted.x, fitted.y);
}

// The window was made where its own pixels are to be; a window manager put
// its frame's corner there instead. Once the frame is there, SDL knows how
// big it is, and a move puts the pixels where they belong.
void SdlHost::FinishPlacing() {
    if (!placing_ || window_ == nullptr) return;
    SDL_Rect place{};
    if (!WindowPlace(window_, place)) SDL_GetWindowPosition(window_, &place.x, &place.y);
    const SDL_Point wanted = *placing_;
    placing_.reset();
    if (place.x == wanted.x && place.y == wanted.y) return;
    SDL_SetWindowPosition(window_, wanted.x, wanted.y);
}

// The window as it is now, or as it was before it went fullscreen, for the
// next run; once, as the program ends.
void SdlHost::KeepPlacement() {
    if (window_ == nullptr || placement_kept_) return;
    placement_kept_ = true;
    WindowPlacement placement;
    SDL_Rect place{};
    if (fullscreen_) {
        place = windowed_;
    } else if (!WindowPlace(window_, place)) {
        SDL_GetWindowPosition(window_, &place.x, &place.y);
        SDL_GetWindowSize(window_, &place.w, &place.h);
    }
    placement = {place.x, place.y, place.w, place.h, fullscreen_};
    if (placement.width <= 0 || placement.height <= 0) return;
    std::string error;
    if (!SavePlacement(settings_.window_state_folder, placement, error)) {
        Notice("cannot keep the window's place in " + Printable(PlacementFile(settings_.window_state_folder)) + ": " +
               Printable(error));
    }
}

// The first file of a drop is opened; a drop is only ever a request, and
// the program decides what to do with it.
void SdlHost::HandleDrop(const SDL_DropEvent& drop, HostPort* port) {
    switch (drop.type) {
        case SDL_DROPBEGIN:
            drop_taken_ = false;
            break;
        case SDL_DROPFILE:
            if (!drop_taken_ && port != nullptr && drop.file != nullptr && drop.file[0] != '\0') {
                drop_taken_ = true;
                port->RequestOpen(drop.file);
            }
            break;
        case SDL_DROPCOMPLETE:
            drop_taken_ = false;
            break;
        default:
            break;
    }
    if (drop.file != nullptr) SDL_free(drop.file);
}

// What the screen shows: the file playing in mode 13h, else the folder.
void SdlHost::RetitleFrom(HostPort& port) {
    if (!title_due_ || window_ == nullptr) return;
    title_due_ = false;
    const std::string shown = graphics_shown_ ? port.OpenedFile() : port.CurrentFolder();
    title_name_ = shown.empty() ? std::string() : Printable(LastName(shown));
    ShowTitle();
}

// A graphics card scales the texture. A software rasterizer would spend a
// core on it at 70 frames a second, so there the window's own pixels are
// written instead, when they are 32 bits each, and SDL's own software
// renderer is the last resort. MOVARIX_SDL_PAINT=texture or pixels
// chooses, for measuring the two.
bool SdlHost::ChoosePainter() {
    const bool texture = settings_.paint == WindowPaint::Texture;
    // With no graphics card to render on, OpenGL would be a software
    // rasterizer, and only asking it so loads some 50 MiB of it.
    const bool pixels = settings_.paint == WindowPaint::Pixels || (!texture && !HasRenderNode());
    if (!pixels) {
        SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer != nullptr && (texture || !SoftwareRasterizer(renderer))) {
            painter_ = MakeTexturePainter(renderer, scaling_);
            return true;
        }
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    }
    painter_ = MakeSurfacePainter(window_, scaling_);
    if (painter_ != nullptr) return true;
    SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer != nullptr) painter_ = MakeTexturePainter(renderer, scaling_);
    return painter_ != nullptr;
}

void SdlHost::CloseWindow(Leaving leaving) {
    if (window_ != nullptr) SDL_StopTextInput();
    painter_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    connection_fd_ = -1;
    // At the end of the process the server is left to drop the connection:
    // SDL_Quit's last round trip can bring back an error about a request
    // made for the window it has just destroyed, and Xlib ends the process
    // with status 1 for it.
    if (sdl_started_ && leaving == Leaving::Stay) SDL_Quit();
    sdl_started_ = false;
}

// Sleeps until the deadline or until input arrives, waking on the way only
// where a cursor or blinking characters are on the screen, to blink them.
void SdlHost::WaitUntil(std::int64_t deadline_ns) {
    for (;;) {
        const bool woken = WaitForInput(shown_.WakeBy(deadline_ns, NowNs()));
        RefreshBlink();
        if (woken || NowNs() >= deadline_ns) return;
    }
}

// On X the host waits on the connection itself, once SDL has taken in what
// came before (and sent what was queued for the server). Elsewhere it
// sleeps in SDL's event wait, which counts in whole milliseconds, so the
// last part of a wait is an ordinary sleep. True when input (or, on X, a
// signal) ended the wait.
bool SdlHost::WaitForInput(std::int64_t deadline_ns) {
    if (connection_fd_ >= 0) {
        // Drawing can read events from the connection that a wait on it
        // would not see; with nothing since the last pass there are none.
        if (!pumped_) {
            SDL_PumpEvents();
            pumped_ = true;
            last_pass_ns_ = NowNs();
        }
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || WaitOnConnection(deadline_ns);
    }
    for (;;) {
        const std::int64_t now = NowNs();
        if (now >= deadline_ns) return false;
        const std::int64_t remaining = deadline_ns - now;
        if (remaining >= NsPerMs) {
            if (SDL_WaitEventTimeout(nullptr, static_cast<int>(remaining / NsPerMs)) == 1) return true;
        } else {
            SleepUntil(deadline_ns);
        }
    }
}

// A signal ends the wait early, so that a break request is seen at once.
bool SdlHost::WaitOnConnection(std::int64_t deadline_ns) {
    for (;;) {
        const std::int64_t now = NowNs();
        if (now >= deadline_ns) return false;
        const std::int64_t remaining = deadline_ns - now;
        const timespec wait{static_cast<time_t>(remaining / 1'000'000'000),
                            static_cast<long>(remaining % 1'000'000'000)};
        pollfd connection{connection_fd_, POLLIN, 0};
        const int ready = ppoll(&connection, 1, &wait, nullptr);
        if (ready == 0) continue;
        // A connection that is gone or broken would wake every wait at
        // once; SDL's own wait and its error handling take over.
        if ((ready < 0 && errno != EINTR) || (ready > 0 && (connection.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
            connection_fd_ = -1;
        }
        return true;
    }
}

// One pass over what the server has sent, then the events SDL made of it.
// SDL's pass reads the connection four times even when nothing came, and
// the machine asks for input hundreds of times a second while it plays;
// so on X, with nothing sent to SDL since the last pass and nothing to
// read, the pass is left out, but never for long.
void SdlHost::PumpInput(HostPort& port) {
    port_ = &port;
    const std::int64_t now = NowNs();
    pollfd connection{connection_fd_, POLLIN, 0};
    if (!pumped_ || connection_fd_ < 0 || now - last_pass_ns_ >= LongestWithoutPassNs || poll(&connection, 1, 0) != 0) {
        SDL_PumpEvents();
        pumped_ = true;
        last_pass_ns_ = now;
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event, &port);
    keys_.Tick(NowNs());
    for (const KeyStroke& stroke : keys_.TakeStrokes()) typed_.Key(stroke);
    typed_.HandOver(port);
    RetitleFrom(port);
}

void SdlHost::HandleEvent(const SDL_Event& event, HostPort* port) {
    switch (event.type) {
        case SDL_QUIT:
            typed_.Break();
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    KeepOnScreen();
                    Draw();
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    FinishPlacing();
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                    FinishPlacing();
                    Draw();
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Scancode key = event.key.keysym.scancode;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            if (key == SDL_SCANCODE_F11 || (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
                if (event.key.repeat == 0) ToggleFullscreen();
                keys_.HostKeyDown();
                break;
            }
            if (port != nullptr && TakeHostKey(event.key, *port)) {
                keys_.HostKeyDown();
                break;
            }
            keys_.KeyDown(key, event.key.keysym.sym, ModifiersOf(event.key.keysym.mod), NowNs());
            break;
        }
        case SDL_KEYUP:
            keys_.KeyUp(event.key.keysym.scancode);
            break;
        case SDL_TEXTINPUT:
            keys_.Text(event.text.text);
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPCOMPLETE:
            HandleDrop(event.drop, port);
            break;
        default:
            break;
    }
}

// The keys of the PC around the program, which the program never sees. The
// Pause key (Ctrl+Num Lock on a keyboard without one) stops the machine as
// the BIOS does; pressed while paused, it runs the machine to its next
// picture. Print Screen or Ctrl+F12 saves a picture of the screen, with
// Shift it starts or stops a recording.
bool SdlHost::TakeHostKey(const SDL_KeyboardEvent& key, HostPort& port) {
    const SDL_Scancode code = key.keysym.scancode;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    if (code == SDL_SCANCODE_PAUSE || (ctrl && code == SDL_SCANCODE_NUMLOCKCLEAR)) {
        if (key.repeat != 0) return true;
        if (port.Paused()) {
            port.Step();
        } else {
            port.Pause();
        }
        return true;
    }
    // Shift with Print Screen is System Request to some keyboard maps.
    if (code == SDL_SCANCODE_SYSREQ) {
        if (key.repeat == 0) Notice(capture_.ToggleRecording(image_, port));
        ShowTitle();
        return true;
    }
    if (code == SDL_SCANCODE_PRINTSCREEN || (ctrl && code == SDL_SCANCODE_F12)) {
        if (key.repeat != 0) return true;
        Notice(shift ? capture_.ToggleRecording(image_, port) : capture_.Screenshot(image_, port));
        ShowTitle();
        return true;
    }
    return false;
}

void SdlHost::PauseChanged(bool paused) {
    paused_ = paused;
    ShowTitle();
}

// The title says what is shown, and what the PC around the program is
// doing: "PLASMA.FLI - Movarix - paused (F11: fullscreen)".
void SdlHost::ShowTitle() {
    if (window_ == nullptr) return;
    std::string title = title_name_.empty() ? std::string("Movarix") : title_name_ + " - Movarix";
    if (paused_) title += " - paused";
    if (capture_.Recording()) title += " - recording";
    if (!title_name_.empty()) title += " (F11: fullscreen)";
    if (title == title_) return;
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
    pumped_ = false;
}

void SdlHost::Record() {
    if (!capture_.Recording() || port_ == nullptr) return;
    const std::string said = capture_.Shown(image_, *port_, present_at_ns_);
    if (said.empty()) return;
    Notice(said);
    ShowTitle();
}

void SdlHost::Present(const VideoState& video) {
    if (window_ == nullptr) return;
    if (port_ != nullptr && capture_.Recording()) present_at_ns_ = port_->NowNs();
    pumped_ = false;
    title_due_ = true;
    if (video.Graphics() != graphics_shown_) {
        // An animation keeps the screen saver away; the browser does not.
        graphics_shown_ = video.Graphics();
        if (graphics_shown_) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
    }
    shown_.Present(video, NowNs());
    if (video.Graphics()) {
        for (std::size_t row = 0; row < 200; ++row) {
            if (!graphics_rendered_ || shown_.LineChanged(static_cast<int>(row))) changed_rows_[row] = true;
        }
        graphics_rendered_ = true;
        Render(shown_.Video(), image_);
    } else {
        RenderText(shown_.Phase());
    }
    ShowImage();
}

void SdlHost::RenderText(RenderPhase phase) {
    Render(shown_.Video(), next_image_, phase);
    const bool all = graphics_rendered_ || next_image_.width != image_.width || next_image_.height != image_.height;
    const std::size_t row_bytes = static_cast<std::size_t>(next_image_.width) * 4;
    for (std::size_t row = 0; row < static_cast<std::size_t>(next_image_.height); ++row) {
        if (all || std::memcmp(next_image_.rgba.data() + row * row_bytes, image_.rgba.data() + row * row_bytes,
                               row_bytes) != 0) {
            changed_rows_[row] = true;
        }
    }
    std::swap(image_, next_image_);
    graphics_rendered_ = false;
}

void SdlHost::RefreshBlink() {
    if (window_ == nullptr || !shown_.BlinkChanged(NowNs())) return;
    RenderText(shown_.Phase());
    ShowImage();
}

void SdlHost::ShowImage() {
    pumped_ = false;
    if (painter_ != nullptr) painter_->Paint(image_, changed_rows_, false);
    Record();
}

void SdlHost::Draw() {
    pumped_ = false;
    if (painter_ != nullptr) painter_->Paint(image_, changed_rows_, true);
}

// A window manager makes the window fullscreen and gives it back as it was.
// Without one the window is moved over the whole screen by hand and put
// back, as SDL's request to a manager would go unanswered and leave SDL
// believing in a size the window does not have.
void SdlHost::ToggleFullscreen() {
    pumped_ = false;
    const bool leaving = fullscreen_;
    if (!leaving) by_hand_ = !WindowManagerRuns(window_);
    if (by_hand_) {
        if (!leaving) {
            SDL_Rect screen{};
            if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &screen) != 0) return;
            if (!WindowPlace(window_, windowed_)) {
                SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
                SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            }
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, screen.x, screen.y);
            SDL_SetWindowSize(window_, screen.w, screen.h);
            SDL_RaiseWindow(window_);
        } else {
            SDL_SetWindowBordered(window_, SDL_TRUE);
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
    } else {
        if (!leaving && !WindowPlace(window_, windowed_)) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        }
        if (SDL_SetWindowFullscreen(window_, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    }
    fullscreen_ = !leaving;
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    Draw();
}

// Keeps the last screen up for a while, or until a key or the window's
// close: for a look at the farewell before the window goes.
void SdlHost::Linger(std::int64_t duration_ns) {
    const std::int64_t deadline = NowNs() + duration_ns;
    for (;;) {
        RefreshBlink();
        const std::int64_t now = NowNs();
        if (now >= deadline) return;
        // Wake at least each retrace, so the cursor blinks on time.
        const std::int64_t wait = std::min(deadline - now, RetracePeriodNs);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait / NsPerMs) + 1) == 0) continue;
        if (event.type == SDL_QUIT) return;
        if (event.type == SDL_KEYDOWN) {
            const SDL_Scancode key = event.key.keysym.scancode;
            if (key != SDL_SCANCODE_F11 && !(event.key.keysym.mod & KMOD_ALT) && BiosKeyFor(key, {})) return;
        }
        HandleEvent(event);
    }
}

void SdlHost::Shutdown(HostPort& port, int) {
    const VideoState video = port.Video();
    if (window_ != nullptr) {
        // The exit handler has just written the last screen; no retrace
        // has shown it yet.
        Present(video);
        if (capture_.Recording()) Notice(capture_.ToggleRecording(image_, port));
        if (settings_.linger_ms > 0) Linger(static_cast<std::int64_t>(settings_.linger_ms) * NsPerMs);
    }
    const std::string farewell = ScreenLines(video);
    KeepPlacement();
    CloseWindow(Leaving::Process);
    WriteToTerminal(farewell);
}

}  // namespace

std::unique_ptr<Host> MakeHost(const StartSettings& settings, std::string& error) {
    auto host = std::make_unique<SdlHost>(settings);
    if (!host->Start(error)) return nullptr;
    return host;
}

}  // namespace platform::sdl
