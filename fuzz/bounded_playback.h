#pragma once
// A playback that always ends soon: any bytes, written to a file in a
// directory mapped as drive F:, played through PlayFlick on a fresh headless
// machine whose keyboard answers every wait for a key at once and, after a
// moment of virtual time, always has a key ready. The fuzzer plays its inputs
// this way, and the tests replay what it found the same way.
//
// The player's records live for the whole run and a short header keeps the
// previous file's fields; each playback here starts the player's state as a
// run does, so that an input always plays the same, whatever was played
// before it.

#include <cstdint>
#include <string>

#include "platform/host/headless/headless_host.h"
#include "platform/machine/machine.h"
#include "player/flick_reader.h"
#include "player/player.h"

namespace movarix_fuzz {

// The file's name on the drive, and the drive the directory is shown as.
constexpr const char* FlickFileName = "FLICK.FLI";
constexpr const char* FlickDosPath = "F:\\FLICK.FLI";

// From this virtual time on a key is always waiting. At speed 0 a frame
// takes one retrace, so that is four or five frames (passes, for a file of
// one frame); at the speeds of real files one or two; a frame that waits up
// to 65,535 ticks still ends the playback after its own wait. More frames
// would only repeat the same work: a frame of garbage is cut short by the
// player's work budget, which the fuzzing tree makes a 256th of the normal
// one, so that one frame at that limit costs some tens of milliseconds
// under the fuzzer's instrumentation.
constexpr std::int64_t KeyAfterNs = 50'000'000;

constexpr std::uint8_t SpaceScan = 0x39;
constexpr std::uint8_t SpaceChar = 0x20;

class BoundedKeysHost : public platform::headless::HeadlessHost {
public:
    void PumpInput(platform::HostPort& port) override {
        if (NowNs() >= KeyAfterNs && port.KeyBufferEmpty()) port.PressKey(SpaceScan, SpaceChar);
    }
    // The chunk report waits for a key: it gets one at once, so a file of
    // nothing but unknown chunks cannot stop the playback.
    platform::KeySupply KeyWanted(platform::HostPort& port, platform::KeyWant how) override {
        if (how == platform::KeyWant::Wait && port.KeyBufferEmpty()) {
            port.PressKey(SpaceScan, SpaceChar);
        } else {
            PumpInput(port);
        }
        return platform::KeySupply::Open;
    }
};

// What a playback returned and what it left behind. Released says that it
// gave back everything it took: file, memory, timer rate and vector.
struct Outcome {
    player::PlayResult result = player::PlayDone;
    std::size_t open_files = 0;
    std::uint32_t allocated_paragraphs = 0;
    std::uint32_t timer_divisor = 0;
    bool timer_vector_restored = false;
    std::int64_t virtual_ns = 0;

    bool Released() const {
        return open_files == 0 && allocated_paragraphs == 0 && timer_divisor == 65536 && timer_vector_restored;
    }
};

// Plays FLICK.FLI of the host directory.
inline Outcome PlayBounded(const std::string& host_directory) {
    BoundedKeysHost host;
    host.SetExitWhenExhausted(false);
    platform::MachineSettings settings;
    settings.exit_throws = true;
    settings.drive_map = "F=" + host_directory;
    platform::Machine machine(host, settings);
    platform::ScopedMachine scope(machine);

    player::ResetProgramState();

    const platform::InterruptHandler timer_vector = machine.GetVector(platform::VectorTimer);
    Outcome outcome;
    outcome.result = player::PlayFlick(FlickDosPath);
    outcome.open_files = machine.OpenFileCount();
    outcome.allocated_paragraphs = machine.AllocatedParagraphs();
    outcome.timer_divisor = machine.TimerDivisor();
    outcome.timer_vector_restored = machine.GetVector(platform::VectorTimer) == timer_vector;
    outcome.virtual_ns = machine.NowNs();
    return outcome;
}

}  // namespace movarix_fuzz
