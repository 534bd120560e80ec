// The rest rule and its wait arithmetic: what a question for a key knows -> a look, or a rest to
// the next hundredth, to the screen's next change, or for input alone.
#include "terminal/RestRule.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvale {
namespace {

constexpr long long Ms = 1'000'000;

long long Ns(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

TEST(RestRule, ToNextHundredthNeverZeroNeverPastTheBoundary) {
  // clang-format off
  struct Case {
    long Nanos, Wait;
  } cases[] = {
      {0, 10'000'000},           // just begun: a whole hundredth
      {1, 9'999'999},
      {3'400'000, 6'600'000},
      {9'999'999, 1},            // never zero, never past the boundary
      {10'000'000, 10'000'000},
      {999'999'999, 1},
      {120'000'001, 9'999'999},
  };
  // clang-format on
  for (const Case& c : cases) {
    timespec wait = ToNextHundredth(timespec{1700000000, c.Nanos});
    EXPECT_EQ(wait.tv_sec, 0) << c.Nanos;
    EXPECT_EQ(wait.tv_nsec, c.Wait) << c.Nanos;
  }
}

TEST(RestRule, QuietWaitEndsAtTheChangeAtMostASecondAhead) {
  struct Case {
    long Sec, Nanos;
    long WaitSec, WaitNanos;
  };
  const timespec until{1700000001, 370'000'000};
  for (const Case& c : {Case{1700000001, 0, 0, 370'000'000}, Case{1700000001, 369'999'999, 0, 1},
                        Case{1700000000, 0, 1, 0}, Case{1700000001, 370'000'000, 0, 10'000'000},
                        Case{1700000001, 375'000'000, 0, 5'000'000}}) {
    timespec wait = QuietWait(timespec{c.Sec, c.Nanos}, until);
    EXPECT_EQ(wait.tv_sec, c.WaitSec) << c.Nanos;
    EXPECT_EQ(wait.tv_nsec, c.WaitNanos) << c.Nanos;
  }
}

// The hint counts from the start of the hundredth the program saw, rounded to the nearest
// hundredth.
TEST(RestRule, QuietMomentCountsFromTheHundredthOfTheReading) {
  const timespec reading{1700000000, 987'654'321};  // in the hundredth that began at .98
  struct Case {
    double Seconds;
    long long FromReadingNs;  // the moment, from the second of the reading
  } cases[] = {
      {0.5, 1'480 * Ms}, {0.02, 1'000 * Ms}, {0.004, 980 * Ms}, {0.005, 990 * Ms},
      {0, 980 * Ms},     {-3, 980 * Ms},     {1.0, 1'980 * Ms}, {2.994, 3'970 * Ms},
  };
  for (const Case& c : cases) {
    const timespec until = QuietMoment(reading, c.Seconds);
    EXPECT_EQ(Ns(until) - reading.tv_sec * 1'000'000'000LL, c.FromReadingNs) << c.Seconds;
    EXPECT_LT(until.tv_nsec, 1'000'000'000L) << c.Seconds;
  }
}

// A rest ends at a moment of the wall clock (the boundary itself, so that the wake-up lands on
// it) and, on the monotonic clock, no later than that moment is from now: at most a second, or
// sooner where a lone Esc is due. A rest for input alone has no moment, and a timeout only for
// the Esc.
TEST(RestRule, WhatTheQuestionKnowsDecidesTheRest) {
  const timespec now{1700000000, 123'000'000};
  constexpr uint64_t Mono = 5000;                // the monotonic clock at the question, in ms
  const timespec half{1700000000, 623'000'000};  // the screen quiet for half a second
  auto wall = [&](long long fromNowNs) {
    const long long at = Ns(now) + fromNowNs;
    return timespec{static_cast<time_t>(at / 1'000'000'000LL),
                    static_cast<long>(at % 1'000'000'000LL)};
  };
  auto span = [](long long ns) {
    return timespec{static_cast<time_t>(ns / 1'000'000'000LL),
                    static_cast<long>(ns % 1'000'000'000LL)};
  };
  const timespec none{};
  using enum RestKind;
  struct Row {
    const char* Name;
    KeyQuestion In;
    Rest Out;
  } rows[] = {
      // Told nothing: the first question looks, the second rests to the next hundredth, unless
      // the screen changed, or a key was read since.
      {"a lone question", {}, {Look, true, none, none}},
      {"the second empty one",
       {.FoundNothing = true},
       {NextHundredth, true, wall(7 * Ms), span(7 * Ms)}},
      {"the screen changed", {.FoundNothing = true, .FrameSent = true}, {Look, true, none, none}},
      {"right after a read",
       {.ReadSinceWait = true, .FoundNothing = true},
       {Look, true, none, none}},
      // Told how long the screen stays: a rest to that moment at once, at most a second.
      {"quiet for 0.5 s", {.QuietUntil = half}, {Deadline, true, wall(500 * Ms), span(500 * Ms)}},
      {"quiet, a frame just sent",
       {.QuietUntil = half, .FrameSent = true},
       {Deadline, true, wall(500 * Ms), span(500 * Ms)}},
      {"to the next second",
       {.QuietUntil = {1700000001, 0}},
       {Deadline, true, wall(877 * Ms), span(877 * Ms)}},
      {"at most a second",
       {.QuietUntil = {1700000005, 0}},
       {Deadline, true, wall(1000 * Ms), span(1000 * Ms)}},
      {"clock stepped back since",
       {.QuietUntil = {1700003600, 0}},
       {Deadline, true, wall(1000 * Ms), span(1000 * Ms)}},
      {"... or forward: passed",
       {.QuietUntil = {1699996400, 0}},
       {NextHundredth, true, wall(7 * Ms), span(7 * Ms)}},
      {"quiet, but a key was read",
       {.QuietUntil = half, .ReadSinceWait = true},
       {Look, true, none, none}},
      // A lone Esc due first cuts the monotonic limit short, never the moment.
      {"quiet, an Esc due first",
       {.QuietUntil = half, .EscPending = true, .EscDueMs = Mono + 25},
       {Deadline, true, wall(500 * Ms), span(25 * Ms)}},
      {"quiet, an Esc overdue",
       {.QuietUntil = half, .EscPending = true, .EscDueMs = Mono},
       {Deadline, true, wall(500 * Ms), none}},
      {"the hundredth before the Esc",
       {.FoundNothing = true, .EscPending = true, .EscDueMs = Mono + 30},
       {NextHundredth, true, wall(7 * Ms), span(7 * Ms)}},
      {"an Esc before the hundredth",
       {.FoundNothing = true, .EscPending = true, .EscDueMs = Mono + 3},
       {NextHundredth, true, wall(7 * Ms), span(3 * Ms)}},
      // Until a key: no moment; endless, or to the Esc.
      {"until a key", {.UntilKey = true}, {ForInput, false, none, none}},
      {"until a key, an Esc due",
       {.UntilKey = true, .EscPending = true, .EscDueMs = Mono + 25},
       {ForInput, true, none, span(25 * Ms)}},
      {"until a key, an Esc overdue",
       {.UntilKey = true, .EscPending = true, .EscDueMs = Mono - 5},
       {ForInput, true, none, none}},
      {"until a key, but a key was read",
       {.UntilKey = true, .ReadSinceWait = true},
       {Look, true, none, none}},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.Name);
    row.In.WallNow = now;
    row.In.MonotonicMs = Mono;
    const Rest rest = RestRule(row.In);
    EXPECT_EQ(rest.Kind, row.Out.Kind);
    EXPECT_EQ(rest.Timed, row.Out.Timed);
    EXPECT_EQ(Ns(rest.Timeout), Ns(row.Out.Timeout));
    EXPECT_EQ(Ns(rest.WallDeadline), Ns(row.Out.WallDeadline));
    EXPECT_LT(rest.WallDeadline.tv_nsec, 1'000'000'000L);
  }
}

}  // namespace
}  // namespace quorvale
