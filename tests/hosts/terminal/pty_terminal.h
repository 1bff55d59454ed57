#pragma once
// A pseudo-terminal for the terminal host to run on: the test plays the
// terminal at the master side, reading everything the host writes (or, when
// paused, reading nothing, like a terminal that cannot keep up), typing
// bytes, answering the host's queries and changing the window size.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace movarix_test {

class PtyTerminal {
public:
    explicit PtyTerminal(int columns = 80, int rows = 28) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
        path_ = ptsname(master_);
        // The test holds the slave open too, to look at its modes.
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) std::abort();
        Resize(columns, rows);
        reader_ = std::thread([this] { Read(); });
    }
    ~PtyTerminal() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    // Sent once the host asks for the device attributes.
    void AnswerWith(const std::string& answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    void Type(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    void Resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    void Pause(bool paused) { paused_ = paused; }
    // Whether each question about the cursor (CSI 6n) is answered as soon as
    // it is read, as a terminal does; when not, AnswerCursorQuestions does it.
    void AnswerCursorAtOnce(bool at_once) { cursor_at_once_ = at_once; }
    void AnswerCursorQuestions() {
        int due = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            due = cursor_questions_ - cursor_answers_;
            cursor_answers_ = cursor_questions_;
        }
        for (int i = 0; i < due; ++i) Type("\x1b[2;1R");
    }
    int CursorQuestions() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cursor_questions_;
    }
    // The terminal goes away: the host sees a hang-up.
    void HangUp() {
        stop_ = true;
        reader_.join();
        close(master_);
        master_ = -1;
    }

    std::string Output() {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }
    // Polls the output for a text, for at most timeout_ms.
    template <typename Poke>
    bool WaitFor(const std::string& text, int timeout_ms, Poke poke) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < give_up) {
            if (Output().find(text) != std::string::npos) return true;
            poke();
        }
        return Output().find(text) != std::string::npos;
    }
    bool WaitFor(const std::string& text, int timeout_ms) {
        return WaitFor(text, timeout_ms, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    }

private:
    void Read() {
        char buffer[65536];
        while (!stop_) {
            if (paused_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            pollfd waiting{master_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
                if (!answered_ && !answer_.empty() && output_.find("\x1b[c") != std::string::npos) {
                    answered_ = true;
                    answer = answer_;
                }
                // A question may straddle two reads: look again from a little before.
                std::size_t at = std::max(questions_seen_, output_.size() - static_cast<std::size_t>(n));
                at = at >= 3 ? at - 3 : 0;
                while ((at = output_.find("\x1b[6n", at)) != std::string::npos) {
                    at += 4;
                    if (at <= questions_seen_) continue;
                    questions_seen_ = at;
                    ++cursor_questions_;
                }
            }
            if (!answer.empty()) Type(answer);
            if (cursor_at_once_) AnswerCursorQuestions();
        }
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::mutex mutex_;
    std::string output_;
    std::string answer_;
    bool answered_ = false;
    std::atomic<bool> cursor_at_once_{true};
    std::size_t questions_seen_ = 0;  // where in the output the last question ended
    int cursor_questions_ = 0;
    int cursor_answers_ = 0;
};

}  // namespace movarix_test
