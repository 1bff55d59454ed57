/*
 * Gathers count bytes into a divisor and computes each tick from the epoch, so that rounding does
 * not add up from tick to tick.
 */
#include "platform/pc/pit.h"

namespace platform {

void Pit::WriteControl(std::uint8_t value) {
    if ((value >> 6) == 0 && ((value >> 4) & 3) == 3) {
        high_byte_next_ = false;
        count_restarts_ = true;
    }
}

void Pit::WriteCount(std::uint8_t value, Clock& clock, TraceSink& trace) {
    if (!high_byte_next_) {
        low_byte_ = value;
        high_byte_next_ = true;
        return;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(low_byte_ | value << 8);
    const std::int64_t running_tick = NextTickNs();  // as the old count gives it
    divisor_ = count == 0 ? 65536 : count;
    const auto period = static_cast<std::int64_t>(std::uint64_t{divisor_} * 1000000000u / TimerInputHz);
    // Without a control word the epoch goes one new period before the pending tick, so that tick
    // keeps its time.
    epoch_ns_ = count_restarts_ ? clock.NowNs() : running_tick - period;
    ticks_since_epoch_ = 0;
    high_byte_next_ = false;
    count_restarts_ = false;
    trace.Trace("divisor", "%u", divisor_);
}

std::int64_t Pit::NextTickNs() const {
    const unsigned __int128 ticks = ticks_since_epoch_ + 1;
    // At divisor 65536 the product outgrows 64 bits after about 281,000 ticks, over four hours.
    const unsigned __int128 offset = ticks * divisor_ * 1000000000u / TimerInputHz;
    return epoch_ns_ + static_cast<std::int64_t>(offset);
}

}  // namespace platform
