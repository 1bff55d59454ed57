#include "platform/host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/host/web/web_keys.h"
#include "platform/pc_constants.h"

// The page's side of the host: Module.page, made by page/page.js.

// The page's JavaScript below is not C++: clang-format would break it.
// clang-format off
// Resolves after the time, or at once when a key is already queued or comes
// in the meantime; 1 when a key ended it. A hidden tab waits for its return
// or a key, with no timer.
EM_ASYNC_JS(int, movarix_wait, (double delay_ms), { return await Module.page.wait(delay_ms); });

// Takes the oldest key event of the page's queue: its code and key as
// UTF-8, and the modifiers as bits (1 shift, 2 ctrl, 4 alt, 8 AltGraph,
// 16 Caps Lock, 32 Num Lock, 64 a repeat); -1 when the queue is empty.
EM_JS(int, movarix_next_key, (char* code, int code_size, char* key, int key_size), {
    const event = Module.page.nextKey();
    if (!event) return -1;
    stringToUTF8(event.code, code, code_size);
    stringToUTF8(event.key, key, key_size);
    return event.modifiers;
});

// A picture to show, with the machine's time it is shown from (the start
// of its retrace, in nanoseconds) and its pixel shape, for a recording.
EM_JS(void, movarix_show, (const std::uint8_t* rgba, int width, int height, double shown_at_ns, int wide, int tall), {
    Module.page.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, shown_at_ns, wide, tall);
});

// Starts a recording of the screen from this time on, or stops the one that
// is made until then: 1 when one started, 0 when one stopped, -1 when
// nothing could start.
EM_JS(int, movarix_record, (double at_ns), { return Module.page.record(at_ns); });

// The program ends: a recording that is made stops at this time.
EM_JS(void, movarix_record_end, (double at_ns), { Module.page.recordEnd(at_ns); });

EM_JS(void, movarix_key_wanted, (int waiting), { Module.page.keyWanted(waiting != 0); });

EM_JS(void, movarix_farewell, (const std::uint8_t* on, const std::uint8_t* off, int width, int height, int code), {
    const size = width * height * 4;
    Module.page.farewell(HEAPU8.slice(on, on + size), off ? HEAPU8.slice(off, off + size) : null, width, height, code);
});

// The end of the program: a wait that never ends, so that nothing unwinds
// through the page; the page drops the whole module when it starts again.
EM_ASYNC_JS(void, movarix_end, (), { await new Promise(() => {}); });

// The title and the page say that the machine is paused.
EM_JS(void, movarix_paused, (int paused), { Module.page.paused(paused != 0); });

// Hands the page a picture to save as a PNG of that size, with the pixel
// shape (wide to tall) in its pHYs.
EM_JS(void, movarix_save_picture, (const std::uint8_t* rgba, int width, int height, int wide, int tall), {
    Module.page.savePicture(HEAPU8.slice(rgba, rgba + width * height * 4), width, height, wide, tall);
});

EM_JS(void, movarix_notice, (const char* text), { Module.page.notice(UTF8ToString(text)); });
// clang-format on

namespace platform::web {

namespace {

constexpr double NsPerMs = 1e6;

// Long enough for every code and key a browser names.
constexpr int KeyTextBytes = 64;

}  // namespace

// The machine's time of what is shown now: the start of the retrace that
// shows it, as the other hosts' recordings count it.
std::int64_t WebHost::ShownAtNs() const {
    if (port_ == nullptr) return 0;
    const std::int64_t now = port_->NowNs();
    return now - now % RetracePeriodNs;
}

std::int64_t WebHost::NowNs() { return static_cast<std::int64_t>(emscripten_get_now() * NsPerMs); }

// Sleeps until the deadline or a key, waking on the way only where a
// cursor or blinking characters are on the screen, to blink them.
void WebHost::WaitUntil(std::int64_t deadline_ns) {
    for (;;) {
        const std::int64_t until = shown_.WakeBy(deadline_ns, NowNs());
        const double delay_ms = static_cast<double>(std::max<std::int64_t>(until - NowNs(), 0)) / NsPerMs;
        const bool woken = movarix_wait(delay_ms) != 0;
        RefreshBlink();
        if (woken || NowNs() >= deadline_ns) return;
    }
}

void WebHost::PumpInput(HostPort& port) {
    port_ = &port;
    char code[KeyTextBytes];
    char key[KeyTextBytes];
    for (;;) {
        const int modifiers = movarix_next_key(code, sizeof code, key, sizeof key);
        if (modifiers < 0) break;
        KeyEvent event{code, key, {}};
        event.held.shift = (modifiers & 1) != 0;
        event.held.ctrl = (modifiers & 2) != 0;
        event.held.alt = (modifiers & 4) != 0;
        event.held.alt_graph = (modifiers & 8) != 0;
        event.held.caps_lock = (modifiers & 16) != 0;
        event.held.num_lock = (modifiers & 32) != 0;
        if (TakeHostKey(event.code, event.held.ctrl, event.held.shift, (modifiers & 64) != 0, port)) continue;
        if (const auto stroke = BiosKeyFor(event)) {
            typed_.Key(*stroke);
            waiting_since_ns_ = -1;
        }
    }
    typed_.HandOver(port);
}

// The keys of the PC around the program, which the program never sees: the
// Pause key (Ctrl+Num Lock) stops the machine as the BIOS does and, pressed
// while paused, runs it to its next picture; Print Screen or Ctrl+F12 saves
// a picture of the screen, which the browser downloads, and with Shift too
// starts or stops a recording of it, downloaded when it stops.
bool WebHost::TakeHostKey(std::string_view code, bool ctrl, bool shift, bool repeat, HostPort& port) {
    if (code == "Pause" || (ctrl && code == "NumLock")) {
        if (repeat) return true;
        if (port.Paused()) {
            port.Step();
        } else {
            port.Pause();
        }
        return true;
    }
    if (code == "PrintScreen" || (ctrl && code == "F12")) {
        if (repeat || image_.width == 0) return true;
        if (shift) {
            const std::int64_t at = ShownAtNs();
            const int started = movarix_record(static_cast<double>(at));
            // With the machine's time, in microseconds, as the other hosts trace it.
            if (started >= 0)
                port.Trace("record", "%s %lld", started != 0 ? "start" : "stop", static_cast<long long>(at / 1000));
            return true;
        }
        const PixelAspect aspect = DisplayAspectOf(image_.width, image_.height);
        movarix_save_picture(image_.rgba.data(), image_.width, image_.height, static_cast<int>(aspect.wide),
                             static_cast<int>(aspect.tall));
        port.Trace("screenshot", "%dx%d", image_.width, image_.height);
        return true;
    }
    return false;
}

void WebHost::PauseChanged(bool paused) { movarix_paused(paused ? 1 : 0); }

// The page learns when the program has waited for a key, with none there,
// for a whole retrace: the one that showed what it drew before the wait. It
// is the moment a test (or a person) may look at a finished screen.
KeySupply WebHost::KeyWanted(HostPort& port, KeyWant how) {
    if (how != KeyWant::Wait || !port.KeyBufferEmpty()) {
        waiting_since_ns_ = -1;
        movarix_key_wanted(0);
        return KeySupply::Open;
    }
    const std::int64_t now = NowNs();
    if (waiting_since_ns_ < 0) waiting_since_ns_ = now;
    movarix_key_wanted(now - waiting_since_ns_ >= RetracePeriodNs);
    return KeySupply::Open;
}

void WebHost::Present(const VideoState& video) {
    shown_.Present(video, NowNs());
    Show(shown_.Phase());
}

void WebHost::Show(RenderPhase phase) {
    Render(shown_.Video(), image_, phase);
    const PixelAspect aspect = DisplayAspectOf(image_.width, image_.height);
    movarix_show(image_.rgba.data(), image_.width, image_.height, static_cast<double>(ShownAtNs()),
                 static_cast<int>(aspect.wide), static_cast<int>(aspect.tall));
}

void WebHost::RefreshBlink() {
    if (shown_.BlinkChanged(NowNs())) Show(shown_.Phase());
}

// The exit handler has just written the last screen, which no retrace has
// shown yet. The page keeps it with a way to start again, and goes on
// blinking it between two pictures, all on and all off (the farewell has a
// cursor and no blinking characters); the program itself ends here.
void WebHost::Shutdown(HostPort& port, int exit_code) {
    port_ = &port;
    movarix_record_end(static_cast<double>(ShownAtNs()));
    const VideoState video = port.Video();
    if (video.Graphics()) {
        Render(video, image_);
        movarix_farewell(image_.rgba.data(), nullptr, image_.width, image_.height, exit_code);
    } else {
        Present(video);
        Image on;
        Image off;
        Render(shown_.Video(), on, VisiblePhase(shown_.Video(), {true, true}));
        Render(shown_.Video(), off, VisiblePhase(shown_.Video(), {false, false}));
        movarix_farewell(on.rgba.data(), shown_.BlinkMatters() ? off.rgba.data() : nullptr, on.width, on.height,
                         exit_code);
    }
    movarix_end();
}

void WebHost::Notice(const std::string& text) { movarix_notice(text.c_str()); }

}  // namespace platform::web
