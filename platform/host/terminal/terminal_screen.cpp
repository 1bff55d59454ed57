#include "platform/host/terminal/terminal_screen.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/host/monotonic_clock.h"
#include "platform/shared/ending_signals.h"

namespace platform::terminal {

namespace {

std::int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

// Under a sixel or kitty picture the cells are the picture's: the cell
// writer leaves them alone.
Cell PictureCell() {
    Cell cell;
    cell.glyph = 0;
    return cell;
}

}  // namespace

// Settings and glyphs are stored before the thread exists, so the writer reads them without a
// lock.
void ScreenWriter::Start(const ScreenSettings& settings) {
    settings_ = settings;
    cells_.set_glyphs(settings.glyphs);
    stop_ = false;
    thread_ = std::thread([this] {
        // Signals are the machine thread's business; the writer hears of
        // resizes through the wake pipe.
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal_number : {SIGWINCH, SIGCONT, SIGTSTP, SIGQUIT}) sigaddset(&signals, signal_number);
        for (int signal_number : BreakSignals()) sigaddset(&signals, signal_number);
        // The mask applies to this thread alone; the signals are still delivered to threads that
        // leave them open.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        Run();
    });
}

void ScreenWriter::Submit(const VideoState& video) {
    ++presents_;
    std::lock_guard<std::mutex> lock(mutex_);
    VideoState clamped = video;
    if (!video.Graphics()) clamped.rows = std::clamp(video.rows, 0, 50);
    wanted_->Present(clamped, 0);
    const bool already = dirty_;
    dirty_ = true;
    if (!already) Wake();
}

bool ScreenWriter::Stop(int timeout_ms) {
    if (thread_.joinable()) {
        // The deadline is set before the flag because the writer reads the flag first; the other
        // way round it could see stop_ with an old deadline.
        stop_deadline_ms_ = MonotonicMs() + timeout_ms;
        stop_ = true;
        Wake();
        thread_.join();
    }
    // A second call finds no thread to join and gives the same answer, so the destructor may
    // follow an earlier Stop.
    return !cut_off_;
}

void ScreenWriter::CursorReported() {
    ++reports_answered_;
    Wake();
}

void ScreenWriter::AskForReport(std::string& out) {
    // Below the first row, where an answer cannot be mistaken for a key;
    // the cursor and the pen are saved around it. Each question counts as
    // asked only when it is about to leave.
    const int row = std::min(2, std::max(drew_size_.rows, 1));
    question_ =
        "\x1b"
        "7\x1b[" +
        std::to_string(row) +
        ";1H\x1b[6n\x1b"
        "8";
    questions_.clear();
    asking_ = false;
    if (settings_.graphics != GraphicsKind::Kitty) Slice(out);
    questions_.push_back(out.size());
    out += question_;
}

void ScreenWriter::Slice(std::string& out) {
    if (out.size() <= SliceBytes * 3 / 2) return;
    std::string sliced;
    sliced.reserve(out.size() + out.size() / SliceBytes * 16);
    std::size_t from = 0;
    while (out.size() - from > SliceBytes * 3 / 2) {
        // Cut only where a sequence begins, and in a sixel picture only
        // after one of its strips: the slice ends whole.
        std::size_t cut = std::string::npos;
        if (settings_.graphics == GraphicsKind::Sixel) {
            cut = out.find("\x1b\\", from + SliceBytes);
            if (cut != std::string::npos) cut += 2;
        } else {
            cut = out.find('\x1b', from + SliceBytes);
        }
        if (cut == std::string::npos || cut >= out.size()) break;
        sliced.append(out, from, cut - from);
        questions_.push_back(sliced.size());
        sliced += question_;
        from = cut;
    }
    sliced.append(out, from, std::string::npos);
    out.swap(sliced);
}

bool ScreenWriter::OtherKindWanted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dirty_ && wanted_->Video().Graphics() != drew_graphics_;
}

bool ScreenWriter::AwaitReport() {
    if (awaited_report_ == 0) return false;
    if (reports_answered_ >= awaited_report_) {
        // An answer that took long means the bytes wait somewhere on the
        // way: sixel pictures go in strips then.
        if (report_deadline_ms_ != 0) {
            const std::int64_t took = MonotonicMs() - (report_deadline_ms_ - ReportWaitMs);
            if (took > SlowAnswerMs) slow_link_ = true;
            if (took < SlowAnswerMs / 4) slow_link_ = false;
        }
        awaited_report_ = 0;
        reports_missed_ = 0;
        return false;
    }
    const std::int64_t now = MonotonicMs();
    // The wait starts once the question has left, after the picture.
    if (report_deadline_ms_ == 0) report_deadline_ms_ = now + ReportWaitMs;
    if (now >= report_deadline_ms_) {
        awaited_report_ = 0;
        slow_link_ = true;
        if (reports_answered_ == 0 && ++reports_missed_ >= MissedReportsToGiveUp) settings_.cursor_reports = false;
        return false;
    }
    pollfd waiting{device_.wake_fd(), POLLIN, 0};
    poll(&waiting, 1, static_cast<int>(report_deadline_ms_ - now));
    DrainWake();
    return true;
}

// The three counters are read one after the other while the writer runs, so they need not belong
// to the same moment.
ScreenStatistics ScreenWriter::Statistics() const {
    ScreenStatistics statistics;
    statistics.presents = presents_;
    statistics.drawn = drawn_;
    statistics.bytes = bytes_;
    return statistics;
}

// Sleeps until the terminal takes bytes again or the wake pipe is written. Returns false only when
// stopping and the deadline has passed; otherwise the caller tries its write again.
bool ScreenWriter::WaitForTerminal(bool& stopping) {
    int timeout = -1;
    stopping = stop_;
    if (stopping) {
        const std::int64_t left = stop_deadline_ms_ - MonotonicMs();
        if (left <= 0) return false;
        timeout = static_cast<int>(left);
    }
    pollfd waiting[2] = {{device_.fd(), POLLOUT, 0}, {device_.wake_fd(), POLLIN, 0}};
    const int ready = poll(waiting, 2, timeout);
    // The wait is endless unless stopping, so a timeout means the deadline ran out.
    if (ready == 0) return !stop_;
    // Draining loses no news: Run looks at the dirty, resize and stop flags again before it
    // sleeps.
    if (waiting[1].revents & POLLIN) DrainWake();
    return true;
}

void ScreenWriter::Run() {
    std::string out;
    std::size_t sent = 0;
    for (;;) {
        if (sent < out.size() && !terminal_gone_) {
            std::size_t until = out.size();
            // A terminal found not to answer is not waited for again.
            if (!settings_.cursor_reports) questions_.clear();
            if (!questions_.empty()) {
                const std::size_t question = questions_.front();
                if (sent == question && !asking_) {
                    // Counted before it leaves: the answer may come at once.
                    awaited_report_ = ++reports_asked_;
                    report_deadline_ms_ = 0;
                    asking_ = true;
                }
                until = asking_ ? question + question_.size() : question;
                // After the last question the next screen waits for the answer.
                if (sent == until && until < out.size()) {
                    // Stopping: the rest of a picture is of no use, and the
                    // bytes sent end whole.
                    if (stop_) return;
                    if (AwaitReport()) {
                        if (OtherKindWanted()) {
                            // The rest of the picture is dropped; the next
                            // screen is drawn whole.
                            out.resize(sent);
                            questions_.clear();
                            asking_ = false;
                            cells_.Forget();
                            force_full_ = true;
                        }
                        continue;
                    }
                    questions_.pop_front();
                    asking_ = false;
                    continue;
                }
            }
            const long written = device_.WriteSome(out.data() + sent, until - sent);
            if (written > 0) {
                sent += static_cast<std::size_t>(written);
                bytes_ += static_cast<std::uint64_t>(written);
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                bool stopping = false;
                if (WaitForTerminal(stopping)) continue;
                // Stopping, and the terminal did not take the rest in time.
                cut_off_ = true;
                return;
            }
            // The terminal is gone (hung up): nothing more can be shown.
            terminal_gone_ = true;
        }
        out.clear();
        sent = 0;
        questions_.clear();
        asking_ = false;
        if (stop_) return;
        if (!terminal_gone_ && AwaitReport()) continue;

        bool have = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (dirty_) {
                std::swap(wanted_, drawing_);
                dirty_ = false;
                have = true;
            }
        }
        const bool resized = TakeResized();
        const bool continued = TakeContinued();
        if (resized || continued) {
            force_full_ = true;
            // The last screen again, at once, in the new size.
            if (have_drawn_) have = true;
        }
        if (!have || terminal_gone_) {
            pollfd waiting{device_.wake_fd(), POLLIN, 0};
            poll(&waiting, 1, -1);
            DrainWake();
            continue;
        }
        Draw(*drawing_, out);
        if (settings_.cursor_reports && drew_graphics_) AskForReport(out);
        ++drawn_;
    }
}

void ScreenWriter::Draw(const ShownScreen& shown, std::string& out) {
    const VideoState& video = shown.Video();

    const TerminalSize size = device_.Size();
    int cell_width = settings_.cell_width_px;
    int cell_height = settings_.cell_height_px;
    if (size.width_px >= size.columns && size.height_px >= size.rows && size.width_px > 0 && size.height_px > 0) {
        cell_width = size.width_px / size.columns;
        cell_height = size.height_px / size.rows;
    }
    const bool graphics = video.Graphics();
    const bool fits = ScreenFits(video, size.columns, size.rows);
    const bool full = force_full_ || !have_drawn_ || size.columns != drew_size_.columns ||
                      size.rows != drew_size_.rows || graphics != drew_graphics_ ||
                      (!graphics && video.rows != drew_rows_) || !fits != drew_notice_;
    if (full) {
        // Pictures and whatever else was there go before a new layout.
        if (picture_ && drew_graphics_) out += picture_->ClearPixels();
        out += "\x1b[0m\x1b[H\x1b[2J";
        cells_.Reset(size.columns, size.rows);
    }
    force_full_ = false;
    have_drawn_ = true;
    drew_size_ = size;
    drew_graphics_ = graphics;
    drew_rows_ = video.rows;
    drew_notice_ = !fits;

    const ColourDepth depth = settings_.depth;
    Cell black;
    black.foreground = TextColour(7, depth);
    black.background = TextColour(0, depth);
    grid_.Resize(size.columns, size.rows, black);

    if (!fits) {
        Cell plain;
        grid_.Resize(size.columns, size.rows, plain);
        const std::string notice = SmallWindowNotice(80, video.rows, size.columns, size.rows);
        const int left = std::max(0, (size.columns - static_cast<int>(notice.size())) / 2);
        grid_.Put(left, size.rows / 2, notice, plain);
        cells_.Update(grid_, out);
        cells_.PlaceCursor(CursorShape::Hidden, 0, 0, settings_.cursor_shapes, out);
        return;
    }
    if (!graphics) {
        const int left = (size.columns - 80) / 2;
        const int top = (size.rows - video.rows) / 2;
        DrawTextPage(video, depth, left, top, grid_);
        cells_.Update(grid_, out);
        cells_.PlaceCursor(CursorShapeOf(video), left + video.cursor_column, top + video.cursor_row,
                           settings_.cursor_shapes, out);
        return;
    }

    if (!picture_) picture_ = std::make_unique<PictureRenderer>(settings_.graphics, depth, settings_.glyphs);
    Render(video, image_);
    const PictureBox box = FitPicture(size.columns, size.rows, cell_width, cell_height, settings_.graphics);
    if (settings_.graphics == GraphicsKind::Symbols) {
        picture_->DrawSymbols(image_, box, grid_);
        cells_.Update(grid_, out);
        cells_.PlaceCursor(CursorShape::Hidden, 0, 0, settings_.cursor_shapes, out);
        return;
    }
    // A sixel image is made of bands six pixels high, so it may end a few
    // pixel rows short of the box; the cells it stands on are black, like the
    // rest of the screen, not the terminal's own background. They stay so
    // under the pictures and are never written again until the layout changes.
    const bool sixel = settings_.graphics == GraphicsKind::Sixel;
    if (!sixel) {
        for (int row = box.top; row < box.top + box.rows; ++row) {
            for (int column = box.left; column < box.left + box.columns; ++column)
                grid_.At(column, row) = PictureCell();
        }
    }
    cells_.Update(grid_, out);
    cells_.PlaceCursor(CursorShape::Hidden, 0, 0, settings_.cursor_shapes, out);
    picture_->DrawPixels(video, image_, box, cell_width, cell_height, out,
                         slow_link_ ? PictureRenderer::Strips::Yes : PictureRenderer::Strips::No);
    cells_.ForgetArea(box.left, box.top, box.columns, box.rows);
    cells_.ForgetPosition();
    if (settings_.graphics == GraphicsKind::Kitty) device_.SetKittyShown(true);
}

}  // namespace platform::terminal
