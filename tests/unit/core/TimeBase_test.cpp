#include "core/TimeBase.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeHost.h"

namespace quorvale {
namespace {

struct TimeBaseTest : ::testing::Test {
  FakeHost host;
  TimeBase time;
  ConfigRecord config = ShippedConfig();

  void StartAt(int h, int m, int s, int hundredths = 0) {
    host.SetTime(h, m, s, hundredths);
    InitTimeBase(time, host);
  }
  // Reads the clock and shows city 1, as one pass of the board does.
  std::string ShowCity(int city = 1) {
    ReadClock(time, host);
    ComputeCityTimes(time, config);
    return FormatTime(time.CityTime[static_cast<std::size_t>(city)]);
  }
  void ZeroOffsets() {
    for (int i = 0; i < CityCount; ++i) config.LocalOffset[i] = config.DstOffset[i] = 0;
  }
};

TEST(WrapDay, FoldsIntoTheClosedDay) {
  // clang-format off
  struct Case { double in, out; } cases[] = {
      {0, 0},          {86400, 86400},       {86400.01, 0.01}, {-0.01, 86399.99},
      {-86400, 0},     {172800, 86400},      {172800.5, 0.5},  {-90000, 82800},
      {5 * 86400 + 7 * 3600.0, 7 * 3600.0},  {-5 * 86400 - 8 * 3600.0, 16 * 3600.0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_NEAR(WrapDay(c.in), c.out, 1e-6) << c.in;
}

TEST_F(TimeBaseTest, ElapsedSinceCountsOnAcrossMidnight) {
  struct Case {
    int h, m, s, hs;
    double start, elapsed;
  } cases[] = {
      {0, 0, 5, 0, 86398, 7},  // started before midnight
      {23, 59, 59, 99, 0, 86399.99},
      {12, 0, 0, 0, 43200, 0},
      {0, 0, 0, 0, 86399.99, 0.01},
  };
  for (const Case& c : cases) {
    host.SetTime(c.h, c.m, c.s, c.hs);
    ReadClock(time, host);
    EXPECT_NEAR(ElapsedSince(time, c.start), c.elapsed, 1e-9) << c.start;
  }
}

TEST(FormatTime, TruncatesHundredthsAndKeeps2400) {
  // clang-format off
  struct Case { double t; const char* text; } cases[] = {
      {0, "00:00:00"},       {9 * 3600 + 5 * 60 + 7.99, "09:05:07"}, {86399.99, "23:59:59"},
      {86400, "24:00:00"},   {3599.99, "00:59:59"},                   {3600, "01:00:00"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.t), c.text) << c.t;
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(42), "42");
  EXPECT_EQ(TwoDigits(100), "100");
}

TEST_F(TimeBaseTest, CityTimesApplyOffsetsAndFoldTheDay) {
  StartAt(3, 0, 0);
  EXPECT_EQ(ShowCity(2), "21:00:00");  // New York, -6: the previous evening

  ZeroOffsets();
  config.LocalOffset[0] = 12;
  host.SetTime(12, 0, 0);
  EXPECT_EQ(ShowCity(), "24:00:00");
  host.SetTime(12, 0, 0, 1);
  EXPECT_EQ(ShowCity(), "00:00:00");

  host.SetTime(9, 5, 7, 99);
  config.LocalOffset[0] = 0;
  EXPECT_EQ(ShowCity(), "09:05:07");
}

TEST_F(TimeBaseTest, OnlyTheShownClocksAreComputed) {
  StartAt(8, 0, 0);
  config.ClockCount = 4;
  time.CityTime[5] = -1;
  ComputeCityTimes(time, config);
  EXPECT_EQ(time.CityTime[5], -1);
  EXPECT_EQ(FormatTime(time.CityTime[4]), "17:00:00");
}

TEST_F(TimeBaseTest, CommandLineTimeRunsOnAcrossMidnight) {
  ZeroOffsets();
  StartAt(10, 0, 0);
  SetCommandLineTime(time, 23, 59, 50);
  EXPECT_EQ(time.CommandLineTime, 86390);
  EXPECT_EQ(ShowCity(), "23:59:50");
  host.Advance(15);
  EXPECT_EQ(ShowCity(), "00:00:05");
}

TEST_F(TimeBaseTest, CommandLineTimeTurnsAtTheHundredthOfTheStart) {
  ZeroOffsets();
  StartAt(10, 0, 0, 37);
  SetCommandLineTime(time, 12, 0, 0);
  EXPECT_EQ(ShowCity(), "12:00:00");
  host.SetTime(10, 0, 1, 36);
  EXPECT_EQ(ShowCity(), "12:00:00");
  host.SetTime(10, 0, 1, 37);
  EXPECT_EQ(ShowCity(), "12:00:01");

  host.SetTime(10, 0, 0, 37);
  ReadClock(time, host);
  SetCommandLineTime(time, 24, 0, 0);  // a later /T replaces the shift
  EXPECT_EQ(ShowCity(), "24:00:00");
}

// Every hundredth, across the system clock's midnight and the shown midnight: each second is
// shown for exactly 100 hundredths, never skipped and never twice, also where binary fractions
// add up badly (a start at 23:59:58.02 leaves a shift of .98 that meets .02 after midnight).
// Where a sum lands on exactly 86400, 24:00:00 holds for that one hundredth and the 00:00:00
// after it for the other 99.
TEST_F(TimeBaseTest, EverySecondShownOnceAtHundredthResolution) {
  const int8_t local[] = {0, -6, 12, 3};
  for (int i = 0; i < 4; ++i) {
    config.LocalOffset[i] = local[i];
    config.DstOffset[i] = -1;
  }
  time.DstActive = true;
  struct Start {
    int h, m, s, hs;
  } starts[] = {{23, 59, 58, 2}, {23, 59, 0, 29}, {23, 58, 30, 71}, {10, 0, 0, 37}};
  for (const Start& start : starts)
    for (int commandLineHour : {12, 23}) {
      host.SetTime(start.h, start.m, start.s, start.hs);
      ReadClock(time, host);
      SetCommandLineTime(time, commandLineHour, 59, 0);
      for (int city = 1; city <= 4; ++city) {
        host.SetTime(start.h, start.m, start.s, start.hs);
        std::string last = ShowCity(city), before;
        int run = 1;
        for (int i = 1; i < 120 * 100; ++i) {
          host.Advance(0.01);
          std::string shown = ShowCity(city);
          if (shown == last) {
            ++run;
            continue;
          }
          const int expected = last == "24:00:00" ? 1 : before == "24:00:00" ? 99 : 100;
          ASSERT_EQ(run, expected) << last << " city " << city << " start " << start.h << ":"
                                   << start.m << ":" << start.s << "." << start.hs;
          before = last;
          last = shown;
          run = 1;
        }
      }
    }
}

TEST_F(TimeBaseTest, DaylightSavingAddsOnlyTheDstOffset) {
  ZeroOffsets();
  config.DstOffset[1] = -1;
  host.SetDate(1993, 6, 15);
  StartAt(10, 0, 0);
  ASSERT_TRUE(time.DstActive);
  SetCommandLineTime(time, 3, 0, 0);
  EXPECT_EQ(ShowCity(1), "03:00:00");  // offsets 0: the /T time
  EXPECT_EQ(ShowCity(2), "02:00:00");
  time.DstActive = false;
  EXPECT_EQ(ShowCity(2), "03:00:00");  // DstOffset ignored outside the period
}

TEST(InDstPeriod, TheRuleAsATable) {
  // clang-format off
  struct Case { int y, mo, d, h; bool dst; } cases[] = {
      {1993, 3, 28, 1, false}, {1993, 3, 28, 2, true},  {1993, 9, 26, 1, true},
      {1993, 9, 26, 2, false}, {1993, 6, 15, 12, true},
      {1992, 3, 21, 23, false}, {1992, 3, 22, 2, true}, {1992, 3, 29, 1, true},
      {1992, 9, 27, 1, true},  {1992, 9, 27, 2, false},
      {1990, 3, 25, 1, false}, {1990, 3, 25, 2, true},  {1990, 9, 23, 1, true},
      {1990, 9, 23, 2, false},
      // Outside March..September the day is not looked at.
      {1993, 1, 15, 12, false}, {1993, 2, 28, 12, false}, {1993, 10, 1, 12, false},
      {1993, 12, 31, 12, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    Date date{static_cast<uint16_t>(c.y), static_cast<uint8_t>(c.mo), static_cast<uint8_t>(c.d)};
    EXPECT_EQ(InDstPeriod(date, c.h * 3600 + 59 * 60 + 59.99), c.dst)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h;
  }
}

TEST_F(TimeBaseTest, DaylightSavingIsDecidedOnceFromTheSystemTime) {
  host.SetDate(1993, 9, 26);
  StartAt(1, 59, 59, 99);
  SetCommandLineTime(time, 5, 0, 0);  // /T takes no part in the decision
  EXPECT_TRUE(time.DstActive);
  ZeroOffsets();
  config.DstOffset[0] = 1;
  host.Advance(3600);  // past the switching moment: the run keeps its value
  EXPECT_EQ(ShowCity(), "07:00:00");
  EXPECT_TRUE(time.DstActive);

  host.SetDate(1993, 3, 28);
  StartAt(1, 59, 0);
  SetCommandLineTime(time, 3, 0, 0);
  EXPECT_FALSE(time.DstActive);
}

TEST_F(TimeBaseTest, DisplayTimerCountsAcrossMidnight) {
  config.DisplaySeconds = 30;
  StartAt(23, 59, 50);
  host.SetTime(0, 0, 19, 99);
  ReadClock(time, host);
  EXPECT_FALSE(DisplayTimeUp(time, config));
  host.SetTime(0, 0, 20);
  ReadClock(time, host);
  EXPECT_TRUE(DisplayTimeUp(time, config));

  RestartDisplayTimer(time, host);
  EXPECT_EQ(time.DisplayStart, 20);
  EXPECT_FALSE(DisplayTimeUp(time, config));
}

// The system time set back or on (by hand or by a time service): the times shown follow it, the
// timers count the seconds that really passed.
TEST_F(TimeBaseTest, ClockStepsMoveTheTimesButNotTheTimers) {
  // clang-format off
  struct Case { int h, m, s; double step; } cases[] = {
      {10, 0, 0, -10}, {10, 0, 0, -60}, {10, 0, 0, -3600}, {10, 0, 0, 10}, {10, 0, 0, 3600},
      {0, 0, 1, -10},      // back over midnight
      {23, 59, 58, -3600},  // the timers run over midnight, the shown time does not
  };
  // clang-format on
  ZeroOffsets();
  config.DisplaySeconds = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    StartAt(c.h, c.m, c.s);
    host.Advance(1);
    host.StepClock(c.step);
    EXPECT_EQ(ShowCity(), FormatTime(WrapDay(c.h * 3600 + c.m * 60 + c.s + 1 + c.step)));
    host.Advance(3.99);
    ReadClock(time, host);
    EXPECT_FALSE(HintTimeUp(time));
    host.Advance(0.01);
    ReadClock(time, host);
    EXPECT_TRUE(HintTimeUp(time));
    host.Advance(2.99);
    ReadClock(time, host);
    EXPECT_FALSE(DisplayTimeUp(time, config));
    host.Advance(0.01);
    ReadClock(time, host);
    EXPECT_TRUE(DisplayTimeUp(time, config));

    // Restarted after a step (the setup menu left), then another step: 8 s from the restart.
    RestartDisplayTimer(time, host);
    host.StepClock(-c.step);
    host.Advance(7.99);
    ReadClock(time, host);
    EXPECT_FALSE(DisplayTimeUp(time, config));
    host.Advance(0.01);
    ReadClock(time, host);
    EXPECT_TRUE(DisplayTimeUp(time, config));
  }
}

TEST_F(TimeBaseTest, DisplaySecondsBelowFiveNeverEndTheDisplay) {
  StartAt(8, 0, 0);
  host.Advance(3600);
  ReadClock(time, host);
  for (uint8_t seconds = 0; seconds <= 4; ++seconds) {
    config.DisplaySeconds = seconds;
    EXPECT_FALSE(DisplayTimeUp(time, config)) << int{seconds};
  }
  config.DisplaySeconds = 5;
  EXPECT_TRUE(DisplayTimeUp(time, config));
  host.SetTime(8, 0, 4, 99);
  ReadClock(time, host);
  EXPECT_FALSE(DisplayTimeUp(time, config));
}

TEST_F(TimeBaseTest, HintTimerRunsOutAfterFiveSecondsAcrossMidnight) {
  StartAt(23, 59, 58);
  EXPECT_TRUE(time.HintTimerRunning);
  host.SetTime(0, 0, 2, 99);
  ReadClock(time, host);
  EXPECT_FALSE(HintTimeUp(time));
  host.SetTime(0, 0, 3);
  ReadClock(time, host);
  EXPECT_TRUE(HintTimeUp(time));
  time.HintTimerRunning = false;
  EXPECT_FALSE(HintTimeUp(time));
}

}  // namespace
}  // namespace quorvale
