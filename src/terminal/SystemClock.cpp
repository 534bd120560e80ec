/*
 * Wall time comes from one clock; the millisecond count and the sleep share another, which setting
 * the time does not move.
 */
#include <cerrno>

#include "terminal/RestRule.h"
#include "terminal/TerminalLine.h"

namespace quorvale {

[[gnu::hot]] timespec SystemClock::WallNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Rounds down: 2 s and 1,999,999 ns give 2001.
[[gnu::hot]] uint64_t SystemClock::MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u +
         static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
}

// The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
void SystemClock::SleepUntilMs(uint64_t monotonicMs) {
  const timespec until = FromMs(monotonicMs);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace quorvale
