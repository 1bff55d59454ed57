// The timer and the interrupt controller on their own: what a sequence of
// port writes at given times makes of the count and of the next tick.

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "device_test_support.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/platform.h"

namespace {

using platform::Pic;
using platform::Pit;

constexpr std::int64_t Ms = 1000000;

// The periods of three counts at the timer's 1.193182 MHz input, rounded down
// to the nanosecond: the BIOS's 18.2 Hz, the playback clock's 72.8 Hz, and 145.7 Hz.
constexpr std::int64_t Period65536Ns = 54925401;
// A quarter of the 65536 count and so a quarter of its period: 54925401 / 4 is 13731350, rounded
// down.
constexpr std::int64_t Period4000hNs = 13731350;
constexpr std::int64_t Period2000hNs = 6865675;

// One port write and the clock's reading when it is made.
struct Write {
    std::uint16_t port;
    std::uint8_t value;
    std::int64_t at_ns;
};

// Plays the writes in the order given, setting the clock before each, so a count that starts
// afresh reads the time of its own write. Only WriteCount is handed the clock. A write to a port
// other than these two would be dropped.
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
        // Wider than the 16-bit count, because a written 0 means 65536.
        std::uint32_t divisor;
        std::int64_t next_tick_ns;
        int clock_reads;
    };
    // Counts are written low byte first: 0x00 then 0x40 makes 0x4000, and 0xA9 then 0x04 makes
    // 0x04A9, which is 1193. In the latch row 0x20 therefore still lands as the high byte and
    // gives 0x2000. In the channel 2 row the count does reach channel 0, but without a fresh
    // start, so the power-on tick stands.
    const Case cases[] = {
        {"power-on: 18.2 Hz from time 0", {}, 65536, Period65536Ns, 0},
        {"a control word and a count start it afresh at the high byte's time",
         {{Control, 0x36, 0}, {Count, 0x00, 5 * Ms}, {Count, 0x40, 7 * Ms}},
         0x4000,
         7 * Ms + Period4000hNs,
         1},
        {"a count of 0 is 65536",
         {{Control, 0x36, 0}, {Count, 0, 0}, {Count, 0, 3 * Ms}},
         65536,
         3 * Ms + Period65536Ns,
         1},
        {"a count without a control word takes over from the running tick",
         {{Count, 0xA9, 2 * Ms}, {Count, 0x04, 2 * Ms}},
         1193,
         Period65536Ns,  // the old count's tick stands; the new period runs from it
         0},
        {"a latch command (access 00) leaves the byte order as it was",
         {{Control, 0x36, 0}, {Count, 0x00, 0}, {Control, 0x06, 0}, {Count, 0x20, 1 * Ms}},
         0x2000,
         1 * Ms + Period2000hNs,
         1},
        {"a control word for channel 2 is not channel 0's",
         {{Control, 0xB6, 0}, {Count, 0x00, 0}, {Count, 0x10, 4 * Ms}},
         0x1000,
         Period65536Ns,
         0},
    };
    for (const Case& c : cases) {
        // A new timer for each row, so each starts from the power-on state of the first row:
        // 65536, with the first tick one full period after time 0.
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
    Apply(pit, clock, trace,
          {{platform::PortTimerControl, 0x36, 0},
           {platform::PortTimerChannel0, 0xA9, 0},
           {platform::PortTimerChannel0, 0x04, 0}});
    // A count of 1193 is 999,847.47 ns: the ticks keep to that fraction, so
    // that ten thousand of them end 4,666 ns later than whole 999,847s would.
    struct Mark {
        int tick;
        std::int64_t at_ns;
    };
    const Mark marks[] = {{1, 999847}, {2, 1999694}, {3, 2999542}, {1000, 999847466}, {10000, 9998474666}};
    std::size_t next_mark = 0;
    std::int64_t last_ns = 0;
    for (int tick = 1; tick <= 10000; ++tick) {
        const std::int64_t at_ns = pit.NextTickNs();
        // Rounding down makes each gap one of two whole numbers. The third tick shows the longer
        // one: 2999542 - 1999694 is 999848. An ASSERT stops at the first wrong gap, where
        // thousands more could follow.
        ASSERT_TRUE(at_ns - last_ns == 999847 || at_ns - last_ns == 999848) << "tick " << tick << " at " << at_ns;
        // The last mark is at tick 10000, which is also the loop's last, so the index is not used
        // again once it has passed the table's end. A longer loop would need a bounds check here.
        if (tick == marks[next_mark].tick) {
            EXPECT_EQ(at_ns, marks[next_mark].at_ns) << "tick " << tick;
            ++next_mark;
        }
        last_ns = at_ns;
        pit.CountTick();
    }
    // Shows that no mark was skipped, as one out of ascending order would be.
    EXPECT_EQ(next_mark, std::size(marks));
    // The trace gets a line when the count is written and none for the ticks.
    EXPECT_EQ(trace.lines, std::vector<std::string>{"divisor 1193"});
}

TEST(PicTest, TheTimerIsDeliveredOnceUntilItsEndOfInterrupt) {
    struct Step {
        const char* what;
        bool raise;  // else: a command
        std::uint8_t command;
        // Looked at only for requests; a command returns nothing to compare.
        bool delivered;
    };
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
    // The last step was delivered and no end of interrupt followed it.
    EXPECT_TRUE(pic.TimerInService());
}

}  // namespace
