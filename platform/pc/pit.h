#pragma once
// The 8253/8254 programmable interval timer, channel 0: the one wired to
// IRQ 0. Its input runs at 1.193182 MHz; a count of N ticks every N input
// cycles. Channels 1 and 2 (refresh, speaker) are not wired here.
//
// Port 43h, control word (write):
//   bits 7-6  channel: 00 is channel 0; other channels are not ours
//   bits 5-4  access: 11 is low byte, then high byte; 00 (latch) is ignored
//   bits 3-1  mode (the program asks for 3, the square wave)
//   bit  0    BCD (binary only)
// Port 40h, channel 0 count (write): low byte, then high byte; a count of 0
//   is 65536. Behind a control word the counter starts the new count at
//   once, its first tick a whole new period away; a count written again
//   without one takes over from the running tick.

#include <cstdint>

#include "platform/pc/device_link.h"

namespace platform {

constexpr std::int64_t TimerInputHz = 1193182;

class Pit {
public:
    void WriteControl(std::uint8_t value);
    void WriteCount(std::uint8_t value, Clock& clock, TraceSink& trace);

    // When the next tick of channel 0 comes, in machine time.
    std::int64_t NextTickNs() const;
    // The tick at NextTickNs has come.
    void CountTick() { ++ticks_since_epoch_; }
    std::uint32_t Divisor() const { return divisor_; }

private:
    std::uint32_t divisor_ = 65536;
    std::int64_t epoch_ns_ = 0;  // when the current count took effect
    std::uint64_t ticks_since_epoch_ = 0;
    bool high_byte_next_ = false;
    bool count_restarts_ = false;  // a control word came: the next count starts afresh
    std::uint8_t low_byte_ = 0;
};

}  // namespace platform
