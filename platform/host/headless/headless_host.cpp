#include "platform/host/headless/headless_host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "platform/render/render.h"

namespace platform::headless {

namespace {

// One or two hex digits, nothing else (strtol alone would take a sign too).
bool ParseHexByte(const std::string& text, std::uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    value = static_cast<std::uint8_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

bool HeadlessHost::SetScript(const std::string& script, std::string& error) {
    events_.clear();
    next_ = 0;
    std::istringstream tokens(script);
    std::string token;
    std::int64_t clock_ns = 0;
    while (tokens >> token) {
        if (token.rfind("wait=", 0) == 0) {
            char* end = nullptr;
            const char* number = token.c_str() + 5;
            const double seconds = std::strtod(number, &end);
            if (end == number || *end != '\0' || !(seconds >= 0) || seconds > 1e6) {
                error = "the key script's \"" + token + "\" is not a number of seconds";
                return false;
            }
            clock_ns += static_cast<std::int64_t>(seconds * 1e9);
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
        ++next_;
        Snapshot(port.Video(), name);
    }
}

void HeadlessHost::Shutdown(HostPort& port, int) {
    if (!snapshot_directory_.empty()) Snapshot(port.Video(), "exit");
}

std::string TextSnapshot(const VideoState& video) {
    std::string out;
    for (int row = 0; row < video.rows; ++row) {
        for (int column = 0; column < 80; ++column) {
            AppendUtf8(out, Cp437ToUnicode[video.text_page[(row * 80 + column) * 2]]);
        }
        out += '\n';
    }
    return out;
}

std::string AttributeSnapshot(const VideoState& video) {
    std::string out;
    char hex[3];
    for (int row = 0; row < video.rows; ++row) {
        for (int column = 0; column < 80; ++column) {
            std::snprintf(hex, sizeof hex, "%02X", video.text_page[(row * 80 + column) * 2 + 1]);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

bool HeadlessHost::Snapshot(const VideoState& video, const std::string& name) {
    snapshots_taken_.push_back(name);
    if (snapshot_directory_.empty()) return true;
    const std::string base = snapshot_directory_ + "/" + name;
    bool ok = true;
    if (video.Graphics()) {
        ok = WriteFile(base + ".idx", video.display_memory, 64000) && WriteFile(base + ".pal", video.dac, 768);
    } else {
        const std::string text = TextSnapshot(video);
        const std::string attributes = AttributeSnapshot(video);
        ok = WriteFile(base + ".txt", text.data(), text.size()) &&
             WriteFile(base + ".attr", attributes.data(), attributes.size());
    }
    Image image;
    Render(video, image);
    ok = WritePng(base + ".png", image) && ok;
    if (!ok) Notice("cannot write the snapshot " + base);
    return ok;
}

}  // namespace platform::headless
