#pragma once
// The terminal host: the PC's screen in the user's terminal, over SSH too.
// Text modes as 80 columns of cells in code page 437 turned Unicode, in the
// exact VGA colours where the terminal takes 24-bit colour, the nearest of
// the xterm 256 where it has those and readable pairs of the 16 ANSI ones
// elsewhere (terminal_colours.h); mode 13h through chafa (kitty, sixel or block symbols);
// keys decoded from the terminal's bytes. The terminal is always given back
// as it was, with the final text screen's lines left on the normal screen.
//
// Settings: MOVARIX_TERMINAL_GRAPHICS=symbols|sixel|kitty forces a kind
// of picture (by default the terminal is asked what it can show);
// COLORTERM, TERM and the terminfo entry say which colours it takes.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/screen_capture.h"
#include "platform/host/terminal/terminal_device.h"
#include "platform/host/terminal/terminal_keys.h"
#include "platform/host/terminal/terminal_screen.h"
#include "platform/host/typed_ahead.h"
#include "platform/port/host.h"
#include "platform/render/render.h"
#include "platform/shared/pc_keys.h"
#include "platform/shared/start_settings.h"

namespace platform::terminal {

struct TerminalOptions {
    std::string tty_path;                  // empty: the process's own terminal
    std::optional<GraphicsKind> graphics;  // empty: what the terminal says it can show
    ColourDepth depth = ColourDepth::Ansi16;
    bool linux_console = false;  // the Linux console: no alternate screen, its own fonts
    // Asks the terminal for kitty and sixel support and its cell size, and
    // waits this long at most for the answers.
    bool ask_terminal = true;
    int reply_wait_ms = 500;
};

// The options the settings ask for, on the process's own terminal.
TerminalOptions TerminalOptionsOf(const StartSettings& settings);

class TerminalHost : public Host {
public:
    TerminalHost() = default;
    ~TerminalHost() override;

    // Takes the terminal; false, with a sentence in error, when there is none.
    bool Start(const TerminalOptions& options, std::string& error);

    std::int64_t NowNs() override;
    void WaitUntil(std::int64_t deadline_ns) override;
    void PumpInput(HostPort& port) override;
    void Present(const VideoState& video) override;
    void Shutdown(HostPort& port, int exit_code) override;
    void Notice(const std::string& text) override;

    GraphicsKind graphics() const { return settings_.graphics; }
    ColourDepth depth() const { return settings_.depth; }
    ScreenStatistics Statistics() const { return writer_.Statistics(); }

private:
    void AskTerminal(int wait_ms);
    // Reads what the terminal sent; true when it brought keys or a break.
    bool ReadInput();
    // Reads the terminal's input as it comes while waiting() holds, until
    // give_up (a monotonic time) or the terminal is gone.
    template <typename Waiting>
    void ReadInputWhile(std::int64_t give_up, Waiting waiting);
    bool Handle(const std::vector<TerminalEvent>& events);
    // Waits a while for the answers still due, so none reaches the shell.
    void SwallowLateAnswers();
    bool TakeHostKey(const TerminalEvent& event);
    void DoHostKeys(HostPort& port);

    TerminalDevice device_;
    ScreenWriter writer_{device_};
    ScreenSettings settings_;
    KeyDecoder decoder_;
    TypedAhead typed_;
    bool gone_ = false;  // the terminal hung up
    bool started_ = false;
    bool shut_down_ = false;
    std::vector<std::string> notices_;

    // The keys of the PC around the program, to do at the next pump, and
    // the picture last presented, for a screenshot or a recording.
    enum class HostAction { Pause, Screenshot, Record };
    std::deque<HostAction> host_actions_;
    ScreenCapture capture_;
    Image shown_;
    HostPort* port_ = nullptr;

    // What the terminal answered.
    bool answered_ = false;
    bool kitty_ = false;
    bool sixel_ = false;
    int cell_width_px_ = 0;
    int cell_height_px_ = 0;
    std::int64_t replies_until_ns_ = 0;
};

}  // namespace platform::terminal
