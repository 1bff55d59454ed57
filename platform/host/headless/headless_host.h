#pragma once
// The headless host: a virtual clock that jumps to the next deadline, keys
// from a script, snapshots on request. The same script gives the same bytes.
//
// Script (MOVARIX_KEYS): tokens separated by white space. Key names (see
// pc_keys.h), key=SS:CC for any scan code and character in hex, wait=SECONDS
// to move the script's clock (a million seconds at most, and a year for all
// the waits together), snap=NAME for a snapshot once the program is
// idle with every earlier key consumed. A key is due at the script's clock
// when it is reached and enters the BIOS buffer once that is empty.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port/host.h"

namespace platform::headless {

class HeadlessHost : public Host {
public:
    HeadlessHost() = default;

    // False, with a sentence in error, when a token is not understood.
    bool SetScript(const std::string& script, std::string& error);
    void SetSnapshotDirectory(const std::string& directory) { snapshot_directory_ = directory; }
    // A running dry script is reported to the machine, which ends the
    // process (status 3), unless a test says not to.
    void SetExitWhenExhausted(bool exit) { exit_when_exhausted_ = exit; }
    // Even when polls of a dry script only find no key, a wait for a key
    // with nothing left to come is reported dry (in tests, the exit
    // throws), as it could only wait for ever.
    void SetExitWhenWaitingDry(bool exit) { exit_when_waiting_dry_ = exit; }
    // Every reading of the clock costs this much virtual time (slow machines).
    void SetCostPerClockRead(std::int64_t ns) { cost_per_read_ns_ = ns; }
    void Advance(std::int64_t ns) { now_ns_ += ns; }
    bool ScriptDone() const { return next_ >= events_.size(); }

    std::int64_t NowNs() override;
    void WaitUntil(std::int64_t deadline_ns) override;
    void PumpInput(HostPort& port) override;
    KeySupply KeyWanted(HostPort& port, KeyWant how) override;
    bool WantsPresents() const override { return false; }
    void Present(const VideoState&) override {}
    void Shutdown(HostPort& port, int exit_code) override;

    // Writes NAME.txt and NAME.attr (text) or NAME.idx and NAME.pal
    // (graphics), and NAME.png, into the snapshot directory. One that
    // cannot be written is said on standard error, and a run that would
    // have ended well ends with status 2.
    bool Snapshot(const VideoState& video, const std::string& name);

private:
    bool ReadScript(const std::string& script, std::string& error);

    enum class EventKind { Key, Snap };
    struct Event {
        EventKind kind;
        std::int64_t due_ns;
        std::uint8_t scan;
        std::uint8_t character;
        std::string name;
    };

    std::int64_t now_ns_ = 0;
    std::int64_t cost_per_read_ns_ = 0;
    std::vector<Event> events_;
    std::size_t next_ = 0;
    std::string snapshot_directory_;
    bool exit_when_exhausted_ = true;
    bool exit_when_waiting_dry_ = false;
    bool snapshot_failed_ = false;
};

// Writes the text files of a text screen: the characters as UTF-8, and the
// attributes as two-digit hex, one line a row.
std::string TextSnapshot(const VideoState& video);
std::string AttributeSnapshot(const VideoState& video);

}  // namespace platform::headless
