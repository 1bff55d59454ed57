#pragma once
// The signals whose default action ends the process, and how the program
// takes each. Those that only end it (a hangup, an interrupt, a supervisor's
// SIGTERM or SIGUSR1, `timeout -s ALRM`, a pipe whose reader went away)
// ask for a break: the program leaves through its own way out, farewell and
// all. Those that end it with a core (SIGQUIT among them) are left to end
// it so, after the terminal host has given the terminal back, as it does for
// a crash.

#include <csignal>
#include <vector>

namespace platform {

// Not from a signal handler: the real-time signals' range is asked of the C library.
inline std::vector<int> BreakSignals() {
    std::vector<int> signals = {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) signals.push_back(number);
    return signals;
}

// The crash signals and the ones that ask for a core dump.
inline constexpr int CoreSignals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,
                                      SIGQUIT, SIGTRAP, SIGXCPU, SIGXFSZ, SIGSYS};

// A signal the program was started with ignored (nohup's SIGHUP, SIGINT
// and SIGQUIT of a job a shell started in the background) stays ignored:
// the program takes no signal over that its starter wanted kept away.
inline bool IgnoredSinceStart(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_IGN;
}

}  // namespace platform
