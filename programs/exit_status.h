#pragma once
// The process's exit statuses, in one place: --help and the manual page
// list the same.

#include <csignal>

namespace programs {

constexpr int ExitNormal = 0;        // Escape, or the window closed
constexpr int ExitProgramFault = 1;  // a program file that fails its check, a fatal screen error
constexpr int ExitBadSetting = 2;    // a bad option, PATH or environment value; nowhere to show the screen
constexpr int ExitKeyScriptDry = 3;  // the headless host's key script ran dry
constexpr int ExitAfterSignalBase = 128;

// The signals that end a run (platform::BreakSignals, in
// platform/shared/ending_signals.h, which the terminal host shares): each asks the
// program to leave through its own way out (playback stops, the browser
// takes Escape, the farewell is said), and the process then ends with 128
// plus the signal's number, so that a shell or a service manager can tell an
// interrupted run from a finished one.

constexpr int ExitStatusAfterSignal(int signal_number) { return ExitAfterSignalBase + signal_number; }

}  // namespace programs
