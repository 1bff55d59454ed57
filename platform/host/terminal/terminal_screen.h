#pragma once
// The screen writer: a thread of its own that turns the video state into
// terminal output and writes it, so the machine never waits for the
// terminal. The machine hands over a copy of what is shown at each present;
// the writer draws the newest copy whenever the terminal has taken all it
// was given before. So a slow terminal sees fewer frames, never older ones,
// and the queue of bytes is never longer than one picture.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/terminal/terminal_cells.h"
#include "platform/host/terminal/terminal_device.h"
#include "platform/host/terminal/terminal_picture.h"
#include "platform/port/video_state.h"

namespace platform::terminal {

struct ScreenSettings {
    ColourDepth depth = ColourDepth::Ansi16;
    GraphicsKind graphics = GraphicsKind::Symbols;
    // A cell in pixels when the terminal does not tell (TIOCGWINSZ).
    int cell_width_px = 10;
    int cell_height_px = 20;
    bool cursor_shapes = true;
    GlyphSet glyphs = GlyphSet::Unicode;
};

struct ScreenStatistics {
    std::uint64_t presents = 0;  // screens handed over
    std::uint64_t drawn = 0;     // screens written
    std::uint64_t bytes = 0;     // bytes the terminal took
};

class ScreenWriter {
public:
    explicit ScreenWriter(TerminalDevice& device) : device_(device) {}
    ~ScreenWriter() { Stop(0); }
    ScreenWriter(const ScreenWriter&) = delete;
    ScreenWriter& operator=(const ScreenWriter&) = delete;

    void Start(const ScreenSettings& settings);
    // Copies what is shown now; never waits for the terminal.
    void Submit(const VideoState& video);
    // Lets the writer finish what it is writing, for at most timeout_ms,
    // and ends the thread. False when output was cut off.
    bool Stop(int timeout_ms);
    ScreenStatistics Statistics() const;

private:
    void Run();
    void Draw(const ShownScreen& shown, std::string& out);
    bool WaitForTerminal(bool& stopping);

    TerminalDevice& device_;
    ScreenSettings settings_;
    std::thread thread_;

    std::mutex mutex_;
    // What the machine showed, copied at each present (platform/render).
    std::unique_ptr<ShownScreen> wanted_ = std::make_unique<ShownScreen>();  // guarded by mutex_
    bool dirty_ = false;                                         // guarded by mutex_
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> stop_deadline_ms_{0};
    std::atomic<bool> cut_off_{false};

    // The writer thread's own.
    std::unique_ptr<ShownScreen> drawing_ = std::make_unique<ShownScreen>();
    CellWriter cells_;
    CellGrid grid_;
    Image image_;
    std::unique_ptr<PictureRenderer> picture_;
    bool have_drawn_ = false;
    bool force_full_ = false;
    bool drew_graphics_ = false;
    int drew_rows_ = 0;
    bool drew_notice_ = false;
    TerminalSize drew_size_;
    bool terminal_gone_ = false;

    std::atomic<std::uint64_t> presents_{0};
    std::atomic<std::uint64_t> drawn_{0};
    std::atomic<std::uint64_t> bytes_{0};
};

}  // namespace platform::terminal
