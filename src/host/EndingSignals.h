// The signals whose default action ends the process: the tty layer gives the terminal back on
// each of them, and a save holds those sent to end it while it has a temporary file.
#pragma once

#include <signal.h>

namespace quorvale {

// Sent to end the program (SIGINT is its Ctrl-Break).
inline constexpr int EndingSignals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP, SIGIO,   SIGPIPE,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A fault of the program itself (or the same signals sent to it).
inline constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Every signal sent to end the process: the ones above, the real-time signals (whose numbers
// are known only at run time), and SIGXFSZ, which the tty layer ignores so that a write beyond
// the file-size limit fails instead. Not the crash signals: one raised by a real fault while it
// is blocked kills the process at once, without its handler's give-back and clean-up.
inline sigset_t EveryEndingSignal() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : EndingSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGXFSZ);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

}  // namespace quorvale
