/*
 * Works out how long a question for a key may rest, purely from the clock readings and flags
 * passed in: nothing here reads a clock or sleeps. RestRule first decides between a look and a
 * wait, then takes the length from QuietWait when a quiet moment is set, otherwise from
 * ToNextHundredth, on which QuietWait also falls back once that moment has passed. QuietMoment
 * turns a number of seconds into such a wall-clock moment.
 */
#include "terminal/RestRule.h"

namespace quorvale {

namespace {

constexpr long NanosPerHundredth = 10'000'000;

long long Nanos(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace

[[gnu::hot]] timespec ToNextHundredth(const timespec& realNow) {
  long into = realNow.tv_nsec % NanosPerHundredth;
  // On an exact boundary into is 0 and the wait is a full 10 ms; 12'345'678 ns gives 7'654'322.
  return timespec{0, NanosPerHundredth - into};
}

[[gnu::hot]] timespec QuietWait(const timespec& realNow, const timespec& until) {
  long long left = (static_cast<long long>(until.tv_sec) - realNow.tv_sec) * 1'000'000'000LL +
                   (until.tv_nsec - realNow.tv_nsec);
  if (left <= 0) return ToNextHundredth(realNow);
  if (left > 1'000'000'000LL) left = 1'000'000'000LL;
  return timespec{static_cast<time_t>(left / 1'000'000'000LL),
                  static_cast<long>(left % 1'000'000'000LL)};
}

[[gnu::hot]] timespec QuietMoment(const timespec& lastReading, double seconds) {
  // Above zero, adding a half rounds to the nearest hundredth (and needs no maths library).
  const long long hundredths =
      seconds <= 0
          ? 0
          : static_cast<long long>(seconds * 100 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  // The division drops the part of the reading's hundredth already gone: .987 s and 0.05 seconds
  // make 98 + 5 = 103 hundredths, carried below into the next second as .03.
  const long long ns = (lastReading.tv_nsec / NanosPerHundredth + hundredths) * NanosPerHundredth;
  return timespec{lastReading.tv_sec + static_cast<time_t>(ns / 1'000'000'000LL),
                  static_cast<long>(ns % 1'000'000'000LL)};
}

[[gnu::hot]] Rest RestRule(const KeyQuestion& q) {
  Rest rest;
  const bool told = q.UntilKey || q.QuietUntil.tv_sec != 0;
  if (q.ReadSinceWait || (!told && (!q.FoundNothing || q.FrameSent))) return rest;  // a look
  const uint64_t escLeft = q.EscDueMs > q.MonotonicMs ? q.EscDueMs - q.MonotonicMs : 0;
  if (q.UntilKey) {
    // Nothing on the wall clock matters; only a lone Esc is due.
    rest.Kind = RestKind::ForInput;
    rest.Timed = q.EscPending;
    if (q.EscPending) rest.Timeout = FromMs(escLeft);
    return rest;
  }
  // A moment already passed counts as NextHundredth, in step with QuietWait's fallback.
  const bool quietAhead = q.QuietUntil.tv_sec != 0 && Nanos(q.QuietUntil) > Nanos(q.WallNow);
  rest.Kind = quietAhead ? RestKind::Deadline : RestKind::NextHundredth;
  rest.Timeout =
      q.QuietUntil.tv_sec != 0 ? QuietWait(q.WallNow, q.QuietUntil) : ToNextHundredth(q.WallNow);
  // Computed before a lone Esc can shorten the timeout, so WallDeadline stays the screen's moment.
  const long long deadline = Nanos(q.WallNow) + Nanos(rest.Timeout);
  rest.WallDeadline = timespec{static_cast<time_t>(deadline / 1'000'000'000LL),
                               static_cast<long>(deadline % 1'000'000'000LL)};
  if (q.EscPending && static_cast<long long>(escLeft) * 1'000'000LL < Nanos(rest.Timeout))
    rest.Timeout = FromMs(escLeft);
  return rest;
}

}  // namespace quorvale
