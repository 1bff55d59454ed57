#include "platform/host/terminal/terminal_host.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_select.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/terminal/terminal_colours.h"

namespace platform::terminal {

namespace {

// How long after the queries a late answer is still read as one.
constexpr std::int64_t LateReplyNs = 3'000'000'000;
// How long the last picture may take to reach the terminal at the end.
constexpr int FinalOutputMs = 1500;
// What one look at the terminal reads at most: a stream that never pauses
// (a paste of a whole file) must not keep the machine reading for ever.
constexpr std::size_t MaxReadPerLook = 64 * 1024;

// Asks for kitty graphics (a 1x1 query image the terminal only checks),
// the cell size in pixels and the primary device attributes, which every
// terminal answers and answers last: its "4" means sixel graphics.
constexpr char Queries[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c";
constexpr char LinuxQueries[] = "\x1b[c";

struct NamedKind {
    const char* name;
    GraphicsKind kind;
};
constexpr NamedKind kGraphicsKinds[] = {
    {"symbols", GraphicsKind::Symbols},
    {"sixel", GraphicsKind::Sixel},
    {"kitty", GraphicsKind::Kitty},
};

const char* NameOf(GraphicsKind kind) {
    for (const auto& named : kGraphicsKinds) {
        if (named.kind == kind) return named.name;
    }
    return "?";
}

timespec ToTimespec(std::int64_t ns) {
    timespec span{};
    ns = std::max<std::int64_t>(ns, 0);
    span.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    span.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return span;
}

}  // namespace

TerminalOptions TerminalOptionsOf(const StartSettings& settings) {
    TerminalOptions options;
    switch (settings.terminal_pictures) {
        case TerminalPictures::Symbols:
            options.graphics = GraphicsKind::Symbols;
            break;
        case TerminalPictures::Sixel:
            options.graphics = GraphicsKind::Sixel;
            break;
        case TerminalPictures::Kitty:
            options.graphics = GraphicsKind::Kitty;
            break;
        case TerminalPictures::Ask:
            break;
    }
    options.depth = ColourDepthOf(settings);
    options.linux_console = settings.term == "linux";
    return options;
}

TerminalHost::~TerminalHost() {
    if (!started_ || shut_down_) return;
    writer_.Stop(FinalOutputMs);
    device_.Restore("");
}

bool TerminalHost::Start(const TerminalOptions& options, std::string& error) {
    if (!device_.Open(options.tty_path, options.linux_console, error)) return false;
    device_.Enter();
    started_ = true;
    if (options.ask_terminal) AskTerminal(options.reply_wait_ms);

    settings_.depth = options.depth;
    if (options.graphics) {
        settings_.graphics = *options.graphics;
    } else {
        settings_.graphics = kitty_ ? GraphicsKind::Kitty : sixel_ ? GraphicsKind::Sixel : GraphicsKind::Symbols;
    }
    if (cell_width_px_ > 0 && cell_height_px_ > 0) {
        settings_.cell_width_px = cell_width_px_;
        settings_.cell_height_px = cell_height_px_;
    }
    // A terminal that answered the queries also says where its cursor is,
    // which paces the pictures.
    settings_.cursor_reports = answered_;
    settings_.cursor_shapes = !device_.LinuxConsole();
    settings_.glyphs = device_.LinuxConsole() ? GlyphSet::LinuxConsole : GlyphSet::Unicode;
    writer_.Start(settings_);
    return true;
}

void TerminalHost::AskTerminal(int wait_ms) {
    decoder_.ExpectReplies(true);
    replies_until_ns_ = NowNs() + LateReplyNs;
    const char* queries = device_.LinuxConsole() ? LinuxQueries : Queries;
    if (!device_.WriteAll(queries, std::strlen(queries), wait_ms)) return;
    ReadInputWhile(NowNs() + std::int64_t{wait_ms} * 1'000'000, [this] { return !answered_; });
}

template <typename Waiting>
void TerminalHost::ReadInputWhile(std::int64_t give_up, Waiting waiting) {
    while (waiting() && !gone_) {
        const std::int64_t now = NowNs();
        if (now >= give_up) break;
        pollfd input{device_.fd(), POLLIN, 0};
        const timespec timeout = ToTimespec(give_up - now);
        ppoll(&input, 1, &timeout, nullptr);
        ReadInput();
    }
}

std::int64_t TerminalHost::NowNs() { return MonotonicNs(); }

bool TerminalHost::Handle(const std::vector<TerminalEvent>& events) {
    bool input = false;
    for (const TerminalEvent& event : events) {
        switch (event.kind) {
            case TerminalEvent::Kind::Key:
                if (TakeHostKey(event)) {
                    input = true;
                    break;
                }
                typed_.Key({event.scan_code, event.character});
                input = true;
                break;
            case TerminalEvent::Kind::Break:
                // The terminal's own interrupt key, taken from the line
                // discipline: the run ends as SIGINT would end it.
                typed_.Break(SIGINT);
                input = true;
                break;
            case TerminalEvent::Kind::DeviceAttributes:
                answered_ = true;
                sixel_ = std::find(event.values.begin() + (event.values.empty() ? 0 : 1), event.values.end(), 4) !=
                         event.values.end();
                // The answers come in the order asked, this one last.
                decoder_.ExpectReplies(false);
                break;
            case TerminalEvent::Kind::CellSize:
                if (event.values.size() == 2 && event.values[0] > 0 && event.values[1] > 0) {
                    cell_height_px_ = event.values[0];
                    cell_width_px_ = event.values[1];
                }
                break;
            case TerminalEvent::Kind::WindowSize:
                break;
            case TerminalEvent::Kind::GraphicsReply:
                if (event.text.find("OK") != std::string::npos) kitty_ = true;
                break;
            case TerminalEvent::Kind::CursorReport:
                writer_.CursorReported();
                break;
        }
    }
    return input;
}

bool TerminalHost::ReadInput() {
    if (gone_) return false;
    std::vector<TerminalEvent> events;
    char buffer[1024];
    for (std::size_t taken = 0; taken < MaxReadPerLook;) {
        const ssize_t got = read(device_.fd(), buffer, sizeof buffer);
        if (got > 0) {
            decoder_.ExpectCursorReports(writer_.ReportDue());
            decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), NowNs(), events);
            taken += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of file or an error: the terminal hung up. The program is
        // asked to end, as it would be by SIGHUP, which does not always
        // come (a shell that traps it keeps it from its children).
        gone_ = true;
        typed_.Break(SIGHUP);
        break;
    }
    const std::int64_t now = NowNs();
    decoder_.Expire(now, events);
    if (replies_until_ns_ != 0 && now >= replies_until_ns_) {
        decoder_.ExpectReplies(false);
        replies_until_ns_ = 0;
    }
    return Handle(events) || gone_;
}

void TerminalHost::WaitUntil(std::int64_t deadline_ns) {
    for (;;) {
        const std::int64_t now = NowNs();
        if (now >= deadline_ns) return;
        std::int64_t until = deadline_ns;
        if (const auto escape = decoder_.Deadline()) until = std::min(until, *escape);
        const timespec timeout = ToTimespec(until - now);
        if (gone_) {
            ppoll(nullptr, 0, &timeout, nullptr);
            continue;
        }
        pollfd waiting{device_.fd(), POLLIN, 0};
        const int ready = ppoll(&waiting, 1, &timeout, nullptr);
        // A signal (a break, a resize) ends the wait: the machine looks at once.
        if (ready < 0 && errno == EINTR) return;
        if (ReadInput()) return;
    }
}

// The keys of the PC around the program, which the program never sees.
// Terminals send no Pause key, so Ctrl-S stands for it: the key that stops
// a terminal's output, free here because the terminal is raw and the
// program's keys never need it. Pressed while paused, it runs the machine
// to its next picture; Ctrl-Q, the key that goes on, or any other key
// resumes. Ctrl-P saves a picture of the screen and Ctrl-R starts or stops
// a recording; the sentences saying where they went wait for the normal
// screen, as every notice does.
bool TerminalHost::TakeHostKey(const TerminalEvent& event) {
    constexpr std::uint8_t CtrlS = 0x13;
    constexpr std::uint8_t CtrlP = 0x10;
    constexpr std::uint8_t CtrlR = 0x12;
    // A flood of them (a paste, a stuck key) does what a few would: it
    // must not fill the pictures folder.
    constexpr std::size_t MostHostKeysAhead = 8;
    const bool room = host_actions_.size() < MostHostKeysAhead;
    if (!room && (event.character == CtrlS || event.character == CtrlP || event.character == CtrlR)) return true;
    switch (event.character) {
        case CtrlS:
            host_actions_.push_back(HostAction::Pause);
            return true;
        case CtrlP:
            host_actions_.push_back(HostAction::Screenshot);
            return true;
        case CtrlR:
            host_actions_.push_back(HostAction::Record);
            return true;
        default:
            return false;
    }
}

void TerminalHost::DoHostKeys(HostPort& port) {
    while (!host_actions_.empty()) {
        const HostAction action = host_actions_.front();
        host_actions_.pop_front();
        switch (action) {
            case HostAction::Pause:
                if (port.Paused()) {
                    port.Step();
                } else {
                    port.Pause();
                }
                break;
            case HostAction::Screenshot:
                Notice(capture_.Screenshot(shown_, port));
                break;
            case HostAction::Record:
                Notice(capture_.ToggleRecording(shown_, port));
                break;
        }
    }
}

void TerminalHost::PumpInput(HostPort& port) {
    port_ = &port;
    ReadInput();
    DoHostKeys(port);
    if (typed_.Empty()) return;
    // Keys typed while the window is too small for the screen were typed
    // blind: they would act on what the user cannot see.
    const TerminalSize size = device_.Size();
    if (!ScreenFits(port.Video(), size.columns, size.rows)) typed_.DropKeys();
    typed_.HandOver(port);
}

void TerminalHost::Present(const VideoState& video) {
    const std::int64_t present_at_ns = port_ != nullptr && capture_.Recording() ? port_->NowNs() : -1;
    writer_.Submit(video);
    Render(video, shown_);
    if (capture_.Recording() && port_ != nullptr) {
        const std::string said = capture_.Shown(shown_, *port_, present_at_ns);
        if (!said.empty()) Notice(said);
    }
}

void TerminalHost::Shutdown(HostPort& port, int exit_code) {
    (void)exit_code;
    if (!started_ || shut_down_) return;
    if (capture_.Recording()) {
        Render(port.Video(), shown_);
        Notice(capture_.ToggleRecording(shown_, port));
    }
    shut_down_ = true;
    writer_.Stop(FinalOutputMs);
    SwallowLateAnswers();
    device_.Restore(FarewellText(port.Video(), settings_.depth, settings_.glyphs));
    const ScreenStatistics statistics = writer_.Statistics();
    port.Trace("terminal", "%s presents %llu drawn %llu bytes %llu", NameOf(settings_.graphics),
               static_cast<unsigned long long>(statistics.presents), static_cast<unsigned long long>(statistics.drawn),
               static_cast<unsigned long long>(statistics.bytes));
    for (const std::string& notice : notices_) Host::Notice(notice);
    notices_.clear();
}

void TerminalHost::SwallowLateAnswers() {
    // An answer still on its way would be typed into the shell after us. A
    // terminal found silent is not waited for.
    ReadInputWhile(NowNs() + std::int64_t{ScreenWriter::ReportWaitMs} * 1'000'000,
                   [this] { return writer_.AsksTheTerminal() && writer_.ReportDue(); });
}

void TerminalHost::Notice(const std::string& text) {
    // Written now it would land in the middle of the screen; it waits for
    // the normal screen.
    if (started_ && !shut_down_) {
        notices_.push_back(text);
        return;
    }
    Host::Notice(text);
}

std::unique_ptr<Host> MakeHost(const StartSettings& settings, std::string& error) {
    auto host = std::make_unique<TerminalHost>();
    if (!host->Start(TerminalOptionsOf(settings), error)) return nullptr;
    return host;
}

}  // namespace platform::terminal
