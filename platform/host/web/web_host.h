#pragma once
// The web page's host: the program compiled to WebAssembly, shown on a
// canvas. Every wait hands the browser back its event loop (Asyncify) until
// the deadline, a key or the tab's return, so the page never spins; a hidden
// tab sets no timer at all. The clock is performance.now(). The page's own
// script (page/page.js) holds the canvas, the key queue, the dropped files
// and the farewell; this side only renders and asks.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/typed_ahead.h"
#include "platform/port/host.h"
#include "platform/render/render.h"

namespace platform::web {

class WebHost : public Host {
public:
    std::int64_t NowNs() override;
    void WaitUntil(std::int64_t deadline_ns) override;
    void PumpInput(HostPort& port) override;
    KeySupply KeyWanted(HostPort& port, KeyWant how) override;
    void Present(const VideoState& video) override;
    void Shutdown(HostPort& port, int exit_code) override;
    void Notice(const std::string& text) override;
    void PauseChanged(bool paused) override;

private:
    bool TakeHostKey(std::string_view code, bool ctrl, bool shift, bool repeat, HostPort& port);
    std::int64_t ShownAtNs() const;
    void Show(RenderPhase phase);
    void RefreshBlink();

    HostPort* port_ = nullptr;            // the machine, once it has asked for input
    std::int64_t waiting_since_ns_ = -1;  // since when a key is waited for, with none there
    // A copy of the text screen, for blinking between presents.
    ShownScreen shown_;
    Image image_;
    TypedAhead typed_;
};

}  // namespace platform::web
