// The timer and the interrupt controller on their own: what a sequence of
// port writes at given times makes of the count and of the next tick.

#include <gtest/gtest.h>

#include <vector>

#include "device_test_support.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/platform.h"

namespace {

using platform::Pic;
using platform::Pit;

constexpr std::int64_t Ms = 1000000;

// The period of a count, as the timer's 1.193182 MHz input gives it.
std::int64_t PeriodNs(std::uint32_t count, std::uint64_t ticks = 1) {
    // Multiplies before it divides, so the time of a late tick is rounded down once and not once a
    // tick. One tick of 65,536 gives 54,925,401 ns.
    return static_cast<std::int64_t>(ticks * count * 1000000000ull / platform::TimerInputHz);
}

struct Write {
    std::uint16_t port;
    std::uint8_t value;
    std::int64_t at_ns;
};

// The clock is set before the write because WriteCount may read it. A control word takes no time;
// it only changes how the following count bytes are understood.
void Apply(Pit& pit, device_test::SetClock& clock, device_test::KeptTrace& trace, const std::vector<Write>& writes) {
    for (const Write& write : writes) {
        clock.now_ns = write.at_ns;
        if (write.port == platform::PortTimerControl) pit.WriteControl(write.value);
        if (write.port == platform::PortTimerChannel0) pit.WriteCount(write.value, clock, trace);
    }
}

TEST(PitTest, TheCountAndTheNextTickFollowTheWritesAndTheirTimes) {
    constexpr std::uint16_t Control = platform::PortTimerControl;
    constexpr std::uint16_t Count = platform::PortTimerChannel0;
    struct Case {
        const char* what;
        std::vector<Write> writes;
        std::uint32_t divisor;
        std::int64_t next_tick_ns;
        // How often the timer may ask for the time. A fresh start needs it once, while a count
        // that takes over from the running tick does not need it.
        int clock_reads;
    };
    // In the second case the low byte at 5 ms starts nothing. The high byte at 7 ms completes
    // 0x4000, whose period is about 13.73 ms, so the next tick is due at about 20.73 ms. In the
    // latch case the command falls between the two bytes, and 0x20 must still be taken as the high
    // one.
    const Case cases[] = {
        {"power-on: 18.2 Hz from time 0", {}, 65536, PeriodNs(65536), 0},
        {"a control word and a count start it afresh at the high byte's time",
         {{Control, 0x36, 0}, {Count, 0x00, 5 * Ms}, {Count, 0x40, 7 * Ms}},
         0x4000,
         7 * Ms + PeriodNs(0x4000),
         1},
        {"a count of 0 is 65536", {{Control, 0x36, 0}, {Count, 0, 0}, {Count, 0, 3 * Ms}}, 65536,
         3 * Ms + PeriodNs(65536), 1},
        {"a count without a control word takes over from the running tick",
         {{Count, 0xA9, 2 * Ms}, {Count, 0x04, 2 * Ms}},
         1193,
         PeriodNs(65536),  // the old count's tick stands; the new period runs from it
         0},
        {"a latch command (access 00) leaves the byte order as it was",
         {{Control, 0x36, 0}, {Count, 0x00, 0}, {Control, 0x06, 0}, {Count, 0x20, 1 * Ms}},
         0x2000,
         1 * Ms + PeriodNs(0x2000),
         1},
        {"a control word for channel 2 is not channel 0's",
         {{Control, 0xB6, 0}, {Count, 0x00, 0}, {Count, 0x10, 4 * Ms}},
         0x1000,
         PeriodNs(65536),
         0},
    };
    for (const Case& c : cases) {
        Pit pit;
        device_test::SetClock clock;
        device_test::KeptTrace trace;
        Apply(pit, clock, trace, c.writes);
        EXPECT_EQ(pit.Divisor(), c.divisor) << c.what;
        EXPECT_EQ(pit.NextTickNs(), c.next_tick_ns) << c.what;
        EXPECT_EQ(clock.reads, c.clock_reads) << c.what << ": the clock is read only for a fresh start";
    }
}

TEST(PitTest, TicksComeAtWholePeriodsOfTheCountWithoutDrift) {
    Pit pit;
    device_test::SetClock clock;
    device_test::KeptTrace trace;
    Apply(pit, clock, trace, {{platform::PortTimerControl, 0x36, 0}, {platform::PortTimerChannel0, 0xA9, 0},
                              {platform::PortTimerChannel0, 0x04, 0}});
    for (int tick = 1; tick <= 10000; ++tick) {
        // The exact time is compared, not a near one. A period is about 999,847.47 ns; adding up a
        // rounded 999,847 would be 1 ns short by the third tick and more than 4 us short at the
        // end.
        ASSERT_EQ(pit.NextTickNs(), PeriodNs(1193, static_cast<std::uint64_t>(tick))) << "tick " << tick;
        pit.CountTick();
    }
    // The completed count leaves one line in the trace, and the ten thousand ticks add none.
    EXPECT_EQ(trace.lines, std::vector<std::string>{"divisor 1193"});
}

TEST(PicTest, TheTimerIsDeliveredOnceUntilItsEndOfInterrupt) {
    struct Step {
        const char* what;
        bool raise;  // else: a command
        std::uint8_t command;
        bool delivered;
    };
    // The steps share one controller and depend on their order. A raise that comes back
    // undelivered leaves the timer in service, and so does the command 0x0B; after the end of
    // interrupt the next raise gets through.
    const Step steps[] = {
        {"the first request", true, 0, true},
        {"a tick while it is in service is lost", true, 0, false},
        {"a command that is no end of interrupt", false, 0x0B, false},
        {"still in service", true, 0, false},
        {"the end of interrupt", false, Pic::EndOfInterrupt, false},
        {"the next request", true, 0, true},
    };
    Pic pic;
    for (const Step& step : steps) {
        if (step.raise) {
            EXPECT_EQ(pic.RaiseTimer(), step.delivered) << step.what;
        } else {
            pic.WriteCommand(step.command);
        }
    }
    // The last step was delivered and not acknowledged, so the timer is still in service.
    EXPECT_TRUE(pic.TimerInService());
}

}  // namespace
