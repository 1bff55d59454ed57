#include "player/playback_clock.h"

namespace player {

std::atomic<std::uint16_t> TickCount{0};
platform::InterruptHandler SavedTimerVector = nullptr;

namespace {

// Control word 36h: channel 0, low byte then high byte, mode 3 (square
// wave), a binary count.
constexpr std::uint8_t TimerChannel0SquareWave = 0x36;
constexpr std::uint8_t EndOfInterrupt = 0x20;

bool g_running = false;

void ProgramTimerDivisor(std::uint16_t divisor) {
    platform::OutPort(platform::PortTimerControl, TimerChannel0SquareWave);
    platform::OutPort(platform::PortTimerChannel0, static_cast<std::uint8_t>(divisor & 0xFF));
    platform::OutPort(platform::PortTimerChannel0, static_cast<std::uint8_t>(divisor >> 8));
}

// Should the program end while the clock runs (a key script that runs dry,
// say), the vector and the rate go back first.
void StopClockAtExit() {
    if (g_running) StopPlaybackClock();
}

}  // namespace

void ResetPlaybackClock() {
    TickCount.store(0, std::memory_order_relaxed);
    SavedTimerVector = nullptr;
    g_running = false;
}

void ClockTickHandler(platform::Registers&) {
    TickCount.fetch_add(1, std::memory_order_relaxed);
    platform::OutPort(platform::PortPicCommand, EndOfInterrupt);
}

void StartPlaybackClock() {
    ProgramTimerDivisor(PlaybackTimerDivisor);
    TickCount.store(0, std::memory_order_relaxed);
    SavedTimerVector = platform::GetVector(platform::VectorTimer);
    platform::SetVector(platform::VectorTimer, &ClockTickHandler);
    g_running = true;
    platform::RegisterExitHandler(&StopClockAtExit);
}

void StopPlaybackClock() {
    g_running = false;
    platform::SetVector(platform::VectorTimer, SavedTimerVector);
    ProgramTimerDivisor(0);  // 65,536: the rate the BIOS set up
}

}  // namespace player
