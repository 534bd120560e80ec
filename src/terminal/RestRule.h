// How the terminal host rests between keys and seconds: the wait arithmetic, and the rule that
// tells a question for a key whether it looks or waits, and for how long.
#pragma once

#include <time.h>

#include <cstdint>

namespace quorvale {

inline timespec FromMs(uint64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
}

// The time from a wall-clock reading to the next boundary of a hundredth (10 ms), so that a
// waiting program sees every hundredth of the clock as soon as it begins. Never zero.
timespec ToNextHundredth(const timespec& realNow);

// The time from a wall-clock reading to a moment at which the screen changes, at most a second;
// when that moment has passed, the time to the next hundredth. Never zero.
timespec QuietWait(const timespec& realNow, const timespec& until);

// The moment the program's hint ends: seconds (rounded to the nearest hundredth; none below
// zero) counted from the start of the hundredth of the last clock reading, the one whose time
// the program saw.
timespec QuietMoment(const timespec& lastReading, double seconds);

// What a question for a key knows when no key is in the buffer.
struct KeyQuestion {
  // What the program said of the screen for this question (ScreenQuietFor): it stays as it is
  // until then (zero when not said), or until a key comes.
  timespec QuietUntil{};
  bool UntilKey = false;
  bool ReadSinceWait = false;  // a key was read since the last wait
  bool FoundNothing = false;   // the question before found no key either
  bool FrameSent = false;      // this question sent a frame: the screen changed
  // The clocks' readings.
  timespec WallNow{};
  uint64_t MonotonicMs = 0;
  bool EscPending = false;  // a lone Esc waits for its delay,
  uint64_t EscDueMs = 0;    // due then on the monotonic clock
};

enum class RestKind : uint8_t {
  Look,           // no wait: what has arrived is taken
  NextHundredth,  // to the next hundredth of the wall clock
  Deadline,       // to the moment the screen changes, at most a second ahead
  ForInput,       // for input alone: nothing on the screen can change
};

// The end of a rest twice: the moment of the wall clock it is for, and from now on the
// monotonic clock, no longer than that (or to a lone Esc's due time): a stepped wall clock
// cannot stretch it. A look has a zero timeout and no moment; a rest for input alone no moment,
// and a timeout only for a lone Esc (Timed false: none).
struct Rest {
  RestKind Kind = RestKind::Look;
  bool Timed = true;
  timespec WallDeadline{};
  timespec Timeout{};
};

// A question rests only when the program said how long the screen stays, or when the one before
// found nothing too and the screen stayed as it was (a loop that does not say still rests, from
// its second question on). A single question, as the start's discard of typed-ahead keys or the
// discard after a menu closed, only looks: the frame it brings is not held back to the next
// hundredth. Right after a key was read, it looks too.
Rest RestRule(const KeyQuestion& question);

}  // namespace quorvale
