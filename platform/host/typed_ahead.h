#pragma once
// The keys a person typed ahead of the program, between the host that
// heard them and the BIOS buffer, for every host with a person at its
// keyboard (the terminal, the window, the page). A PC keeps what its
// buffer holds and drops the rest; so does this, and keeps a few keys more
// for the moments the buffer is full: a flood (a paste, a key held down
// on a slow screen) costs the program a few dozen keys, never minutes.
//
// A flood loses its middle: the buffer takes its first keys, as the BIOS
// does, and the last few typed are held, so that the key pressed after a
// paste (Escape, most often) is still seen. A break passes everything
// held: it reaches the machine at the next hand-over, and what was typed
// before it is dropped.
//
// Pure: no host, no clock; the host says when to hand over.

#include <cstddef>
#include <deque>

#include "platform/port/host_port.h"
#include "platform/shared/pc_keys.h"

namespace platform {

class TypedAhead {
public:
    // What is held beyond what the BIOS buffer holds.
    static constexpr std::size_t HeldBeyondBuffer = 8;

    void Key(KeyStroke key) {
        held_.push_back(key);
        // Between two hand-overs the buffer may take its whole length; of
        // the rest only the newest few are kept.
        if (held_.size() > Capacity)
            held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(Capacity - HeldBeyondBuffer));
    }
    // A break: with as_signal, the signal it stands for (see HostPort).
    void Break(int as_signal = 0) {
        if (break_pending_) return;
        break_pending_ = true;
        break_signal_ = as_signal;
        held_.clear();
    }
    // Keys that came when they could not be acted on (nothing is shown).
    void DropKeys() { held_.clear(); }
    bool Empty() const { return held_.empty() && !break_pending_; }

    // Into the machine: the break first, then as many keys as the buffer
    // takes; of those it cannot take, the newest few wait for the next time.
    void HandOver(HostPort& port) {
        if (break_pending_) {
            break_pending_ = false;
            port.RequestBreak(break_signal_);
            return;
        }
        while (!held_.empty() && port.PressKey(held_.front().scan_code, held_.front().character)) held_.pop_front();
        if (held_.size() > HeldBeyondBuffer) {
            held_.erase(held_.begin(), held_.end() - static_cast<std::ptrdiff_t>(HeldBeyondBuffer));
        }
    }

private:
    static constexpr std::size_t Capacity = static_cast<std::size_t>(HostPort::KeyBufferCapacity) + HeldBeyondBuffer;

    std::deque<KeyStroke> held_;
    bool break_pending_ = false;
    int break_signal_ = 0;
};

}  // namespace platform
