/*
 * Plays a script of keys and snapshot requests against a clock that moves only when it is read,
 * waited on or advanced, never with real time. SetScript turns the text into a queue of events in
 * due order, and PumpInput and KeyWanted take them from the front through the shared index next_.
 * PumpInput delivers keys and stops at a snapshot; only KeyWanted goes past one, so a snapshot
 * also holds back the keys behind it. A failed snapshot is remembered until Shutdown, which
 * reports it to the port.
 */
#include "platform/host/headless/headless_host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/render/render.h"
#include "platform/shared/cp437.h"
#include "platform/shared/output_file.h"
#include "platform/shared/pc_keys.h"

namespace platform::headless {

namespace {

// One wait moves the script's clock by at most a million seconds, and all
// of them together by at most a year: far beyond any run, and far from the
// end of the 64-bit nanosecond count.
constexpr double MaxWaitSeconds = 1e6;
// The first factor makes the whole product 64-bit; in int the last multiplication would overflow.
constexpr std::int64_t MaxScriptNs = std::int64_t{365} * 24 * 3600 * 1000000000;

// One or two hex digits, nothing else (strtol alone would take a sign too).
bool ParseHexByte(const std::string& text, std::uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    // The cast matters because isxdigit is undefined for a negative char.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    // Cannot fail or lose bits here: two hex digits give at most 255.
    value = static_cast<std::uint8_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

}  // namespace

bool HeadlessHost::SetScript(const std::string& script, std::string& error) {
    // A new script replaces the old one, but now_ns_ keeps its value: due times count from the
    // clock's zero, not from this call.
    events_.clear();
    next_ = 0;
    // A script refused at any token leaves no key of it to press.
    if (ReadScript(script, error)) return true;
    events_.clear();
    return false;
}

// clock_ns only grows, so events are queued in due order and looking at the front one is enough.
// For example, "wait=0.5 key=1E:61 wait=2 snap=x" queues the key at 500,000,000 ns and the
// snapshot at 2,500,000,000 ns.
bool HeadlessHost::ReadScript(const std::string& script, std::string& error) {
    std::istringstream tokens(script);
    std::string token;
    std::int64_t clock_ns = 0;
    while (tokens >> token) {
        if (token.rfind("wait=", 0) == 0) {
            char* end = nullptr;
            const char* number = token.c_str() + 5;
            const double seconds = std::strtod(number, &end);
            // Written as a negated comparison so that "nan", which strtod accepts, is refused
            // along with negative numbers. The upper bound refuses "inf", and both must hold
            // before the conversion to an integer.
            if (end == number || *end != '\0' || !(seconds >= 0) || seconds > MaxWaitSeconds) {
                error = "the key script's \"" + token + "\" is not a number of seconds";
                return false;
            }
            const auto wait_ns = static_cast<std::int64_t>(seconds * 1e9);
            // Compares with what is left of the year, so the sum itself can never overflow.
            if (wait_ns > MaxScriptNs - clock_ns) {
                error = "the key script's waits add up to more than a year at \"" + token + "\"";
                return false;
            }
            clock_ns += wait_ns;
        } else if (token.rfind("snap=", 0) == 0) {
            const std::string name = token.substr(5);
            if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
                error = "the key script's \"" + token + "\" does not name a snapshot";
                return false;
            }
            events_.push_back({EventKind::Snap, clock_ns, 0, 0, name});
        } else if (token.rfind("key=", 0) == 0) {
            const auto colon = token.find(':');
            std::uint8_t scan = 0;
            std::uint8_t character = 0;
            // The prefix holds no colon, so colon is at least 4 and the subtraction cannot wrap.
            // In key=1C:0D it is 6, which gives "1C" and "0D".
            if (colon == std::string::npos || !ParseHexByte(token.substr(4, colon - 4), scan) ||
                !ParseHexByte(token.substr(colon + 1), character)) {
                error = "the key script's \"" + token + "\" is not key=SS:CC";
                return false;
            }
            events_.push_back({EventKind::Key, clock_ns, scan, character, {}});
        } else if (auto key = KeyForName(token)) {
            events_.push_back({EventKind::Key, clock_ns, key->scan_code, key->character, {}});
        } else {
            error = "the key script's \"" + token + "\" is not a key name";
            return false;
        }
    }
    return true;
}

std::int64_t HeadlessHost::NowNs() {
    now_ns_ += cost_per_read_ns_;
    return now_ns_;
}

// An event already due must not shorten the wait, or the clock would stand still while that event
// waits its turn. At 10 with a deadline of 50, an event due at 30 stops the clock at 30, but one
// due at 5 lets it reach 50.
void HeadlessHost::WaitUntil(std::int64_t deadline_ns) {
    std::int64_t target = deadline_ns;
    // Wake for the script's next event if it comes first.
    if (next_ < events_.size() && events_[next_].due_ns > now_ns_ && events_[next_].due_ns < target) {
        target = events_[next_].due_ns;
    }
    if (target > now_ns_) now_ns_ = target;
}

void HeadlessHost::PumpInput(HostPort& port) {
    while (next_ < events_.size() && events_[next_].kind == EventKind::Key && events_[next_].due_ns <= now_ns_ &&
           port.KeyBufferEmpty()) {
        port.PressKey(events_[next_].scan, events_[next_].character);
        ++next_;
    }
}

// Loops because keys or another snapshot may be due right behind the one just taken. Open with an
// empty buffer means that the next event is not due yet, or that the script has ended and the
// settings let the program go on.
KeySupply HeadlessHost::KeyWanted(HostPort& port, KeyWant how) {
    for (;;) {
        PumpInput(port);
        if (!port.KeyBufferEmpty()) return KeySupply::Open;
        if (next_ >= events_.size()) {
            const bool waits_forever = how == KeyWant::Wait && exit_when_waiting_dry_;
            return exit_when_exhausted_ || waits_forever ? KeySupply::Dry : KeySupply::Open;
        }
        const Event& event = events_[next_];
        if (event.kind != EventKind::Snap || event.due_ns > now_ns_) return KeySupply::Open;
        const std::string name = event.name;
        // Moves on whether or not the files can be written, so a failed snapshot is not tried
        // again.
        ++next_;
        Snapshot(port.Video(), name);
    }
}

void HeadlessHost::Shutdown(HostPort& port, int) {
    // Comes before the flag is read, so that a failure of this last snapshot counts too.
    if (!snapshot_directory_.empty()) Snapshot(port.Video(), "exit");
    // A run whose snapshots are missing did not do what it was asked: it
    // must not end as a good one.
    if (snapshot_failed_) port.OutputFailed();
}

std::string TextSnapshot(const VideoState& video) {
    std::string out;
    for (int row = 0; row < video.rows; ++row) {
        AppendCellsUtf8(out, video.text_page + row * 160, 80);
        out += '\n';
    }
    return out;
}

std::string AttributeSnapshot(const VideoState& video) {
    std::string out;
    char hex[3];
    for (int row = 0; row < video.rows; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Cells are two bytes with the attribute second: row 1, column 2 reads byte 165.
            std::snprintf(hex, sizeof hex, "%02X", video.text_page[(row * 80 + column) * 2 + 1]);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

bool HeadlessHost::Snapshot(const VideoState& video, const std::string& name) {
    if (snapshot_directory_.empty()) return true;
    const std::string base = snapshot_directory_ + "/" + name;
    // Each file is written whole or not at all; the first that fails is
    // reported, once for the snapshot, and the rest are not tried.
    std::string failed;
    std::string error;
    auto write = [&](const std::string& suffix, const void* data, std::size_t size) {
        if (!failed.empty()) return;
        if (!WriteOutputFile(base + suffix, data, size, error)) failed = base + suffix;
    };
    if (video.Graphics()) {
        write(".idx", video.display_memory, 64000);
        write(".pal", video.dac, 768);
    } else {
        const std::string text = TextSnapshot(video);
        const std::string attributes = AttributeSnapshot(video);
        write(".txt", text.data(), text.size());
        write(".attr", attributes.data(), attributes.size());
    }
    if (failed.empty()) {
        Image image;
        Render(video, image);
        std::vector<std::uint8_t> png;
        if (EncodePng(image, png)) {
            write(".png", png.data(), png.size());
        } else {
            // Set by hand, as write is not reached when there is no picture to write.
            failed = base + ".png";
            error = "the picture could not be encoded";
        }
    }
    if (failed.empty()) return true;
    // Stays set, so a later snapshot that succeeds does not hide this failure.
    snapshot_failed_ = true;
    Notice("cannot write the snapshot " + failed + ": " + error + ".");
    return false;
}

}  // namespace platform::headless
