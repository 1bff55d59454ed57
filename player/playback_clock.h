#pragma once
// The playback clock: while an animation plays, timer channel 0 runs four
// times faster (divisor 16,384, about 72.83 ticks a second) and interrupt 8
// is taken over, so that TickCount grows by one a tick. The BIOS timer
// services stand still meanwhile; the stop always leaves the standard rate.

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace player {

// Shared with the tick handler; the loop reads it and stores 0 into it, each
// one indivisible 16-bit access.
extern std::atomic<std::uint16_t> TickCount;
extern platform::InterruptHandler SavedTimerVector;

constexpr std::uint16_t PlaybackTimerDivisor = 0x4000;

void ClockTickHandler(platform::Registers& registers);
void StartPlaybackClock();
void StopPlaybackClock();
// Stopped, as at the start of the run, without touching the timer.
void ResetPlaybackClock();

// The two waits of a frame, in the order playback makes them: its turn on
// TickCount (speed ticks, then TickCount starts again from 0), then the end
// of a vertical retrace, so that the frame is drawn while the beam is at the
// top. A break request ends either. flidump paces its exports by them.
void WaitForFrameTurn();
void WaitRetrace();

}  // namespace player
