// The main loop over a resting board: the host rests as long as the loop says nothing changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "FakeHost.h"
#include "app/StartUp.h"
#include "core/App.h"
#include "core/TimeBase.h"

namespace quorvale {
namespace {

// A resting board: the host sleeps for as long as the main loop says the board stays as it is.
// Every change must still show at the hundredth it is due: each second, the 24:00:00 of the one
// hundredth at which a time is exactly a day and the 00:00:00 after it, the hints going, the
// time-out.
TEST(RestingBoard, ShowsEveryChangeWhenItIsDue) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    int StartSecond, StartHundredths;  // 10:00 or 11:59, then this second and hundredth
    int8_t LocalOffset;                // of city 1
  } cases[] = {
      {"/T23:59:55", {"/T23:59:55"}, 0, 0, 0},
      {"/T23:59:55 started at a hundredth", {"/T23:59:55"}, 0, 37, 0},
      {"offset 12", {}, 55, 0, 12},
      {"offset 12 started at a hundredth", {}, 55, 37, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeHost host;
    App app(host, host.Pc);
    app.Config.LocalOffset[0] = c.LocalOffset;
    app.Config.Language = 1;
    app.Config.DisplaySeconds = 12;
    host.Args = c.Args;
    host.SetTime(c.LocalOffset == 0 ? 10 : 11, c.LocalOffset == 0 ? 0 : 59, c.StartSecond,
                 c.StartHundredths);
    StartUp(app);

    // City 1 at the start, in hundredths: 23:59:55 plus the start's hundredth without /T.
    const long long first = 8639500 + (c.Args.empty() ? c.StartHundredths : 0);
    std::vector<std::pair<long long, std::string>> expected;
    for (long long elapsed = 0; elapsed <= 1200; ++elapsed) {
      long long t = first + elapsed;
      if (t > 8640000) t -= 8640000;
      const std::string text = FormatTime(static_cast<double>(t) / 100);
      if (expected.empty() || expected.back().second != text) expected.emplace_back(elapsed, text);
    }

    long long elapsed = 0, hintsGone = -1;
    std::vector<std::pair<long long, std::string>> seen;
    host.OnPoll = [&](FakeHost& h) {
      const std::string shown = h.TextAt(10, 5, 8);
      if (seen.empty() || seen.back().second != shown) seen.emplace_back(elapsed, shown);
      if (hintsGone < 0 && h.CharAt(4, 22) == 0xCD) hintsGone = elapsed;
      const long long rest = std::llround(h.QuietHints.back() * 100);
      h.Advance(static_cast<double>(rest) / 100);
      elapsed += rest;
    };
    MainLoop(app);

    EXPECT_EQ(seen, expected);
    EXPECT_EQ(hintsGone, 500);
    EXPECT_EQ(elapsed, 1200);  // the time-out ends the display on time
  }
}

// The system time set back or on while the board rests: every pass shows the time the clock
// gives, the board keeps ticking at least every second, and the hints and the time-out end
// after their seconds, counted from the start.
TEST(RestingBoard, ClockStepsKeepItTickingAndEndItOnTime) {
  struct Case {
    int Hour, Minute, Second, Hundredths;
    double Step;  // one second after the start
  } cases[] = {
      {10, 0, 0, 0, -10}, {10, 0, 0, 0, -60},  {10, 0, 0, 0, -3600}, {10, 0, 0, 0, -0.5},
      {10, 0, 0, 0, 10},  {10, 0, 0, 0, 3600}, {0, 0, 0, 50, -10},   {23, 59, 58, 0, -3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Step);
    FakeHost host;
    App app(host, host.Pc);
    app.Config.DisplaySeconds = 8;
    host.SetTime(c.Hour, c.Minute, c.Second, c.Hundredths);
    StartUp(app);

    long long elapsed = 0, hintsGone = -1, longestRest = 0, shortestRest = 100;
    bool stepped = false;
    host.OnPoll = [&](FakeHost& h) {
      EXPECT_EQ(h.TextAt(10, 5, 8), FormatTime(h.Seconds())) << elapsed;
      if (hintsGone < 0 && h.CharAt(4, 22) == 0xCD) hintsGone = elapsed;
      if (!stepped && elapsed >= 100) {
        h.StepClock(c.Step);
        stepped = true;
      }
      const long long rest = std::llround(h.QuietHints.back() * 100);
      longestRest = std::max(longestRest, rest);
      if (elapsed < 800) shortestRest = std::min(shortestRest, rest);  // then the time is up
      h.Advance(static_cast<double>(rest) / 100);
      elapsed += rest;
    };
    MainLoop(app);

    EXPECT_EQ(hintsGone, 500);
    EXPECT_EQ(elapsed, 800);
    EXPECT_LE(longestRest, 100);
    EXPECT_GT(shortestRest, 0);
  }
}

}  // namespace
}  // namespace quorvale
