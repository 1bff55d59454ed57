#pragma once
// The BIOS keyboard: its buffer at 40:1Eh, a ring of 16 words of
// (scan code << 8 | character) with one always left free, so 15 keys wait
// at most and a key pressed into a full buffer is dropped (the BIOS beeps);
// and the break flag that Ctrl-Break sets. Ctrl-Break empties the buffer, as
// the BIOS's own does, and from then on no key goes in: every read that
// follows answers Escape, so nothing typed ahead holds the way out.

#include <array>
#include <cstdint>

#include "platform/pc/device_link.h"

namespace platform {

class BiosKeyboard {
public:
    // What a key read answers once a break is asked for and no key waits.
    static constexpr std::uint16_t EscapeKey = 0x011B;

    static constexpr int Capacity = 15;

    // False when the key was dropped: the buffer is full, or a break was asked for.
    bool Press(std::uint8_t scan_code, std::uint8_t character) {
        const int next = (tail_ + 1) % static_cast<int>(ring_.size());
        if (next == head_ || break_requested_) return false;
        ring_[static_cast<std::size_t>(tail_)] = static_cast<std::uint16_t>(scan_code << 8 | character);
        tail_ = next;
        return true;
    }
    bool Empty() const { return head_ == tail_; }
    // The oldest key, or Escape when none waits.
    std::uint16_t Take() {
        if (Empty()) return EscapeKey;
        const std::uint16_t key = ring_[static_cast<std::size_t>(head_)];
        head_ = (head_ + 1) % static_cast<int>(ring_.size());
        return key;
    }

    void RequestBreak(TraceSink& trace) {
        if (break_requested_) return;
        break_requested_ = true;
        head_ = tail_;
        trace.Trace("break", "%s", "requested");
    }
    bool BreakRequested() const { return break_requested_; }

private:
    std::array<std::uint16_t, Capacity + 1> ring_{};
    int head_ = 0;
    int tail_ = 0;
    bool break_requested_ = false;
};

}  // namespace platform
