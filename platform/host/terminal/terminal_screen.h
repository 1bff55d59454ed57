#pragma once
// The screen writer: a thread of its own that turns the video state into
// terminal output and writes it, so the machine never waits for the
// terminal. The machine hands over a copy of what is shown at each present;
// the writer draws the newest copy whenever the terminal has taken all it
// was given before. So a slow terminal sees fewer frames, never older ones.
// The bytes the terminal has taken may still wait further down the line (a
// slow SSH link, a pipe): after each picture the writer asks where the
// cursor is and sends the next one only once the terminal answered, which
// it does when it has shown everything before the question. So at most one
// picture is ever on its way, and a key's screen follows it. A picture of
// block symbols (up to 60 KB in 24-bit colour), or on a slow link a sixel
// picture in strips (150 KB in all), goes out in slices with a question
// after each, and a screen of another kind (the browser after a key) takes
// over from the slice on its way.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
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
    // The terminal answers questions: each picture waits for the answer
    // about the one before (at most ReportWaitMs).
    bool cursor_reports = false;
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

    // How long a picture waits for the answer about the one before; a
    // terminal that let this pass three times without ever answering is not
    // asked again.
    static constexpr int ReportWaitMs = 3000;
    static constexpr int MissedReportsToGiveUp = 3;
    // About a third of a second of a 20 KB/s link.
    static constexpr std::size_t SliceBytes = 8192;
    // An answer later than this, after its question left, shows a slow link.
    static constexpr int SlowAnswerMs = 200;
    // The terminal told where its cursor is (the host reads its answers).
    void CursorReported();
    // Whether an answer is still to come, so the key decoder takes it as one.
    bool ReportDue() const { return reports_answered_ < reports_asked_; }
    // Whether the terminal is still asked (it has not been found silent);
    // for after Stop.
    bool AsksTheTerminal() const { return settings_.cursor_reports; }

private:
    void Run();
    void Draw(const ShownScreen& shown, std::string& out);
    bool WaitForTerminal(bool& stopping);
    // Asks where the cursor is, behind the picture just drawn (and inside
    // it, for symbols).
    void AskForReport(std::string& out);
    // Whether the writer still waits for the answer about the last picture;
    // waits for it (or a wake) a while when it does.
    bool AwaitReport();
    // Puts questions into a picture of symbols, one after every slice.
    void Slice(std::string& out);
    // Whether the machine wants a screen of the other kind (text after a
    // picture, or a picture after text).
    bool OtherKindWanted();

    TerminalDevice& device_;
    ScreenSettings settings_;
    std::thread thread_;

    std::mutex mutex_;
    // What the machine showed, copied at each present (platform/render).
    std::unique_ptr<ShownScreen> wanted_ = std::make_unique<ShownScreen>();  // guarded by mutex_
    bool dirty_ = false;                                                     // guarded by mutex_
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
    std::uint64_t awaited_report_ = 0;     // the number of the answer waited for; 0 none
    std::int64_t report_deadline_ms_ = 0;  // 0 until the question has left
    int reports_missed_ = 0;
    // Answers have come late: the bytes queue on the way. Until the first
    // answer says otherwise, the link may be slow.
    bool slow_link_ = true;
    std::deque<std::size_t> questions_;  // where the questions inside the bytes being written start
    bool asking_ = false;                // the first of them has been counted as asked
    std::string question_;
    std::atomic<std::uint64_t> reports_asked_{0};
    std::atomic<std::uint64_t> reports_answered_{0};

    std::atomic<std::uint64_t> presents_{0};
    std::atomic<std::uint64_t> drawn_{0};
    std::atomic<std::uint64_t> bytes_{0};
};

}  // namespace platform::terminal
