// The Pause key as the machine keeps it: the clock stands, the program does
// not run, the next key only resumes, a step runs to the next picture.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>

#include "platform/machine/machine.h"
#include "platform/platform.h"

namespace {

using namespace platform;

constexpr std::int64_t Ms = 1000000;

// A host on a clock of its own that jumps to each wait's end, or to the
// next thing its person does, whichever comes first.
class PersonHost : public Host {
public:
    struct Act {
        std::int64_t at_ns;
        std::function<void(HostPort&)> act;
    };
    std::int64_t NowNs() override { return now_; }
    void WaitUntil(std::int64_t deadline_ns) override {
        waits.push_back(deadline_ns - now_);
        std::int64_t until = deadline_ns;
        if (!acts.empty()) until = std::min(until, std::max(now_, acts.front().at_ns));
        now_ = std::max(now_, until);
    }
    void PumpInput(HostPort& port) override {
        while (!acts.empty() && acts.front().at_ns <= now_) {
            const Act act = acts.front();
            acts.pop_front();
            act.act(port);
        }
    }
    void Present(const VideoState&) override { presented_at.push_back(now_); }
    void PauseChanged(bool paused) override { pause_marks.push_back(paused); }

    std::deque<Act> acts;
    std::vector<std::int64_t> waits;
    std::vector<std::int64_t> presented_at;
    std::vector<bool> pause_marks;

private:
    std::int64_t now_ = 1000 * Ms;
};

MachineSettings Settings() {
    MachineSettings settings;
    settings.exit_throws = true;
    return settings;
}

void Press(HostPort& port) { port.PressKey(0x1E, 'a'); }
void Pause(HostPort& port) { port.Pause(); }
void Step(HostPort& port) { port.Step(); }

// Halts until the machine's clock reads the time, as a program waiting on it would.
void HaltUntil(Machine& machine, std::int64_t machine_ns) {
    while (machine.NowNs() < machine_ns) Halt();
}

TEST(PauseTest, TheClockStandsWhilePausedAndTheKeyThatResumesIsNotPassedOn) {
    PersonHost host;
    Machine machine(host, Settings());
    ScopedMachine scope(machine);
    // Paused at 100 ms of host time for ten seconds.
    host.acts.push_back({1100 * Ms, &Pause});
    host.acts.push_back({11100 * Ms, &Press});
    HaltUntil(machine, 200 * Ms);
    EXPECT_EQ(host.NowNs() - 1000 * Ms - machine.NowNs(), 10000 * Ms)
        << "the machine's clock left out the ten seconds it stood still";
    EXPECT_TRUE(machine.KeyBufferEmpty()) << "the key that resumed is the BIOS's own";
    EXPECT_EQ(host.pause_marks, (std::vector<bool>{true, false}));
    // The BIOS clock counts 18.2 ticks a second of the machine's time, not of the host's.
    EXPECT_NEAR(static_cast<double>(BiosTickCount()), 0.2 * 18.2, 1.0);
    // Paused, the machine slept in long waits: no spinning.
    EXPECT_LT(host.waits.size(), 400u) << "a quarter of a second a wait while paused, a retrace or tick otherwise";
    // A key after the pause is the program's again.
    Press(machine.port());
    EXPECT_FALSE(machine.KeyBufferEmpty());
}

TEST(PauseTest, AStepRunsToTheNextPictureAndStopsAgain) {
    PersonHost host;
    Machine machine(host, Settings());
    ScopedMachine scope(machine);
    SetVideoMode(ModeGraphics320x200);
    // The program draws a new picture every 50 ms of its clock.
    int drawn = 0;
    auto draw_until = [&](std::int64_t machine_ns) {
        while (machine.NowNs() < machine_ns) {
            const int due = static_cast<int>(machine.NowNs() / (50 * Ms));
            if (due > drawn) {
                drawn = due;
                DisplayMemory()[0] = static_cast<std::uint8_t>(drawn);
            }
            Halt();
        }
    };
    draw_until(120 * Ms);
    const std::size_t before = host.presented_at.size();
    host.acts.push_back({host.NowNs() + Ms, &Pause});
    host.acts.push_back({host.NowNs() + 5000 * Ms, &Step});
    host.acts.push_back({host.NowNs() + 9000 * Ms, &Step});
    host.acts.push_back({host.NowNs() + 13000 * Ms, &Press});
    draw_until(400 * Ms);
    // Two steps, each one picture; the stops between them are where the host waited.
    ASSERT_GE(host.presented_at.size(), before + 2);
    EXPECT_EQ(host.pause_marks, (std::vector<bool>{true, false, true, false, true, false}));
    // Each step's picture came out at once in the host's time after its step...
    const std::int64_t start = 1000 * Ms;
    auto presented_between = [&](std::int64_t from, std::int64_t to) {
        int count = 0;
        for (std::int64_t at : host.presented_at) count += at > start + from && at < start + to;
        return count;
    };
    EXPECT_EQ(presented_between(200 * Ms, 5100 * Ms), 0) << "nothing is shown while paused";
    EXPECT_EQ(presented_between(5100 * Ms, 9100 * Ms), 1) << "one picture for the first step";
    EXPECT_EQ(presented_between(9100 * Ms, 13100 * Ms), 1) << "one for the second";
    // ...and the program's clock went on from where it stood: about 120 + 2 * 50 ms
    // of drawing at the last resume, not thirteen seconds.
    EXPECT_LT(machine.NowNs(), 500 * Ms);
}

TEST(PauseTest, ABreakEndsAPauseAndPausingAfterABreakDoesNothing) {
    PersonHost host;
    Machine machine(host, Settings());
    ScopedMachine scope(machine);
    host.acts.push_back({1010 * Ms, &Pause});
    host.acts.push_back({3000 * Ms, [](HostPort& port) { port.RequestBreak(); }});
    HaltUntil(machine, 50 * Ms);
    EXPECT_TRUE(BreakRequested());
    EXPECT_FALSE(machine.Paused());
    machine.port().Pause();
    EXPECT_FALSE(machine.Paused()) << "a program asked to end must get to its end";
}

// In a child process: a signal's request stays for the rest of the process.
TEST(PauseTest, ASignalEndsAPause) {
    EXPECT_EXIT(
        {
            PersonHost host;
            Machine machine(host, Settings());
            ScopedMachine scope(machine);
            host.acts.push_back({1010 * Ms, &Pause});
            host.acts.push_back({2000 * Ms, [](HostPort&) { RequestBreakFromSignal(SIGTERM); }});
            HaltUntil(machine, 50 * Ms);
            std::exit(BreakRequested() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
