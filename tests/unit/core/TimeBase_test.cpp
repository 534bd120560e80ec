#include "core/TimeBase.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeHost.h"

namespace quorvale {
namespace {

struct TimeBaseTest : ::testing::Test {
  FakeHost Host;
  TimeBase Time;
  ConfigRecord Config = ShippedConfig();

  void StartAt(int h, int m, int s, int hundredths = 0) {
    Host.SetTime(h, m, s, hundredths);
    InitTimeBase(Time, Host);
  }
  // Reads the clock and shows city 1, as one pass of the board does.
  std::string ShowCity(int city = 1) {
    ReadClock(Time, Host);
    ComputeCityTimes(Time, Config);
    return FormatTime(Time.CityTime[static_cast<std::size_t>(city)]);
  }
  void ZeroOffsets() {
    for (int i = 0; i < CityCount; ++i) Config.LocalOffset[i] = Config.DstOffset[i] = 0;
  }
};

TEST(WrapDay, FoldsIntoTheClosedDay) {
  // clang-format off
  struct Case { double In, Out; } cases[] = {
      {0, 0},          {86400, 86400},       {86400.01, 0.01}, {-0.01, 86399.99},
      {-86400, 0},     {172800, 86400},      {172800.5, 0.5},  {-90000, 82800},
      {5 * 86400 + 7 * 3600.0, 7 * 3600.0},  {-5 * 86400 - 8 * 3600.0, 16 * 3600.0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_NEAR(WrapDay(c.In), c.Out, 1e-6) << c.In;
}

TEST_F(TimeBaseTest, ElapsedSinceCountsOnAcrossMidnight) {
  struct Case {
    int Hour, Minute, Second, Hundredths;
    double Start, Elapsed;
  } cases[] = {
      {0, 0, 5, 0, 86398, 7},  // started before midnight
      {23, 59, 59, 99, 0, 86399.99},
      {12, 0, 0, 0, 43200, 0},
      {0, 0, 0, 0, 86399.99, 0.01},
  };
  for (const Case& c : cases) {
    Host.SetTime(c.Hour, c.Minute, c.Second, c.Hundredths);
    ReadClock(Time, Host);
    EXPECT_NEAR(ElapsedSince(Time, c.Start), c.Elapsed, 1e-9) << c.Start;
  }
}

TEST(FormatTime, TruncatesHundredthsAndKeeps2400) {
  // clang-format off
  struct Case { double Seconds; const char* Text; } cases[] = {
      {0, "00:00:00"},       {9 * 3600 + 5 * 60 + 7.99, "09:05:07"}, {86399.99, "23:59:59"},
      {86400, "24:00:00"},   {3599.99, "00:59:59"},                   {3600, "01:00:00"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.Seconds), c.Text) << c.Seconds;
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(42), "42");
  EXPECT_EQ(TwoDigits(100), "100");
}

TEST_F(TimeBaseTest, CityTimesApplyOffsetsAndFoldTheDay) {
  StartAt(3, 0, 0);
  EXPECT_EQ(ShowCity(2), "21:00:00");  // New York, -6: the previous evening

  ZeroOffsets();
  Config.LocalOffset[0] = 12;
  Host.SetTime(12, 0, 0);
  EXPECT_EQ(ShowCity(), "24:00:00");
  Host.SetTime(12, 0, 0, 1);
  EXPECT_EQ(ShowCity(), "00:00:00");

  Host.SetTime(9, 5, 7, 99);
  Config.LocalOffset[0] = 0;
  EXPECT_EQ(ShowCity(), "09:05:07");
}

TEST_F(TimeBaseTest, OnlyTheShownClocksAreComputed) {
  StartAt(8, 0, 0);
  Config.ClockCount = 4;
  Time.CityTime[5] = -1;
  ComputeCityTimes(Time, Config);
  EXPECT_EQ(Time.CityTime[5], -1);
  EXPECT_EQ(FormatTime(Time.CityTime[4]), "17:00:00");
}

TEST_F(TimeBaseTest, CommandLineTimeRunsOnAcrossMidnight) {
  ZeroOffsets();
  StartAt(10, 0, 0);
  SetCommandLineTime(Time, 23, 59, 50);
  EXPECT_EQ(Time.CommandLineTime, 86390);
  EXPECT_EQ(ShowCity(), "23:59:50");
  Host.Advance(15);
  EXPECT_EQ(ShowCity(), "00:00:05");
}

TEST_F(TimeBaseTest, CommandLineTimeTurnsAtTheHundredthOfTheStart) {
  ZeroOffsets();
  StartAt(10, 0, 0, 37);
  SetCommandLineTime(Time, 12, 0, 0);
  EXPECT_EQ(ShowCity(), "12:00:00");
  Host.SetTime(10, 0, 1, 36);
  EXPECT_EQ(ShowCity(), "12:00:00");
  Host.SetTime(10, 0, 1, 37);
  EXPECT_EQ(ShowCity(), "12:00:01");

  Host.SetTime(10, 0, 0, 37);
  ReadClock(Time, Host);
  SetCommandLineTime(Time, 24, 0, 0);  // a later /T replaces the shift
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
    Config.LocalOffset[i] = local[i];
    Config.DstOffset[i] = -1;
  }
  Time.DstActive = true;
  struct Start {
    int Hour, Minute, Second, Hundredths;
  } starts[] = {{23, 59, 58, 2}, {23, 59, 0, 29}, {23, 58, 30, 71}, {10, 0, 0, 37}};
  for (const Start& start : starts)
    for (int commandLineHour : {12, 23}) {
      Host.SetTime(start.Hour, start.Minute, start.Second, start.Hundredths);
      ReadClock(Time, Host);
      SetCommandLineTime(Time, commandLineHour, 59, 0);
      for (int city = 1; city <= 4; ++city) {
        Host.SetTime(start.Hour, start.Minute, start.Second, start.Hundredths);
        std::string last = ShowCity(city), before;
        int run = 1;
        for (int i = 1; i < 120 * 100; ++i) {
          Host.Advance(0.01);
          std::string shown = ShowCity(city);
          if (shown == last) {
            ++run;
            continue;
          }
          const int expected = last == "24:00:00" ? 1 : before == "24:00:00" ? 99 : 100;
          ASSERT_EQ(run, expected)
              << last << " city " << city << " start " << start.Hour << ":" << start.Minute << ":"
              << start.Second << "." << start.Hundredths;
          before = last;
          last = shown;
          run = 1;
        }
      }
    }
}

TEST_F(TimeBaseTest, DaylightSavingAddsOnlyTheDstOffset) {
  ZeroOffsets();
  Config.DstOffset[1] = -1;
  Host.SetDate(1993, 6, 15);
  StartAt(10, 0, 0);
  ASSERT_TRUE(Time.DstActive);
  SetCommandLineTime(Time, 3, 0, 0);
  EXPECT_EQ(ShowCity(1), "03:00:00");  // offsets 0: the /T time
  EXPECT_EQ(ShowCity(2), "02:00:00");
  Time.DstActive = false;
  EXPECT_EQ(ShowCity(2), "03:00:00");  // DstOffset ignored outside the period
}

TEST(InDstPeriod, TheRuleAsATable) {
  // clang-format off
  struct Case { int Year, Month, Day, Hour; bool Dst; } cases[] = {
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
    Date date{static_cast<uint16_t>(c.Year), static_cast<uint8_t>(c.Month),
              static_cast<uint8_t>(c.Day)};
    EXPECT_EQ(InDstPeriod(date, c.Hour * 3600 + 59 * 60 + 59.99), c.Dst)
        << c.Year << "-" << c.Month << "-" << c.Day << " " << c.Hour;
  }
}

TEST_F(TimeBaseTest, DaylightSavingIsDecidedOnceFromTheSystemTime) {
  Host.SetDate(1993, 9, 26);
  StartAt(1, 59, 59, 99);
  SetCommandLineTime(Time, 5, 0, 0);  // /T takes no part in the decision
  EXPECT_TRUE(Time.DstActive);
  ZeroOffsets();
  Config.DstOffset[0] = 1;
  Host.Advance(3600);  // past the switching moment: the run keeps its value
  EXPECT_EQ(ShowCity(), "07:00:00");
  EXPECT_TRUE(Time.DstActive);

  Host.SetDate(1993, 3, 28);
  StartAt(1, 59, 0);
  SetCommandLineTime(Time, 3, 0, 0);
  EXPECT_FALSE(Time.DstActive);
}

// A zone with daylight-saving rules decides by its own period, to the second of each change;
// a zone without (UTC, Tokyo) keeps the built-in rule, whose 1993 examples still hold.
TEST_F(TimeBaseTest, DaylightSavingFromTheZoneAroundEachChange) {
  struct Case {
    const char* Zone;
    int Year, Month, Day, Hour, Minute, Second;  // UTC
    const char* LocalDate;                       // the zone's date and time there
    const char* LocalTime;
    bool Dst;
  } cases[] = {
      {"Europe/Berlin", 2026, 3, 29, 0, 59, 59, "2026-3-29", "01:59:59", false},
      {"Europe/Berlin", 2026, 3, 29, 1, 0, 0, "2026-3-29", "03:00:00", true},
      {"Europe/Berlin", 2026, 10, 25, 0, 59, 59, "2026-10-25", "02:59:59", true},
      {"Europe/Berlin", 2026, 10, 25, 1, 0, 0, "2026-10-25", "02:00:00", false},
      {"America/New_York", 2026, 3, 8, 6, 59, 59, "2026-3-8", "01:59:59", false},
      {"America/New_York", 2026, 3, 8, 7, 0, 0, "2026-3-8", "03:00:00", true},
      {"America/New_York", 2026, 11, 1, 5, 59, 59, "2026-11-1", "01:59:59", true},
      {"America/New_York", 2026, 11, 1, 6, 0, 0, "2026-11-1", "01:00:00", false},
      // The southern summer spans the new year.
      {"Australia/Sydney", 2026, 4, 4, 15, 59, 59, "2026-4-5", "02:59:59", true},
      {"Australia/Sydney", 2026, 4, 4, 16, 0, 0, "2026-4-5", "02:00:00", false},
      {"Australia/Sydney", 2026, 10, 3, 15, 59, 59, "2026-10-4", "01:59:59", false},
      {"Australia/Sydney", 2026, 10, 3, 16, 0, 0, "2026-10-4", "03:00:00", true},
      {"Australia/Sydney", 2025, 12, 31, 12, 59, 59, "2025-12-31", "23:59:59", true},
      {"Australia/Sydney", 2025, 12, 31, 13, 0, 0, "2026-1-1", "00:00:00", true},
      // The zone files mark Dublin's winter as its daylight saving (a negative one): the period
      // of the clocks put forward is still the summer.
      {"Europe/Dublin", 2026, 3, 29, 0, 59, 59, "2026-3-29", "00:59:59", false},
      {"Europe/Dublin", 2026, 3, 29, 1, 0, 0, "2026-3-29", "02:00:00", true},
      {"Europe/Dublin", 2026, 12, 1, 12, 0, 0, "2026-12-1", "12:00:00", false},
      // No rules: the built-in period, 22 March to 27 September in 2026.
      {"UTC", 2026, 3, 22, 1, 59, 59, "2026-3-22", "01:59:59", false},
      {"UTC", 2026, 3, 22, 2, 0, 0, "2026-3-22", "02:00:00", true},
      {"UTC", 2026, 9, 27, 1, 59, 59, "2026-9-27", "01:59:59", true},
      {"UTC", 2026, 9, 27, 2, 0, 0, "2026-9-27", "02:00:00", false},
      {"UTC", 2026, 10, 25, 1, 0, 0, "2026-10-25", "01:00:00", false},
      {"UTC", 1993, 3, 28, 1, 59, 0, "1993-3-28", "01:59:00", false},
      {"UTC", 1993, 3, 28, 2, 0, 0, "1993-3-28", "02:00:00", true},
      {"UTC", 1993, 9, 26, 1, 59, 0, "1993-9-26", "01:59:00", true},
      {"UTC", 1993, 9, 26, 2, 0, 0, "1993-9-26", "02:00:00", false},
      {"Asia/Tokyo", 2026, 3, 21, 16, 59, 59, "2026-3-22", "01:59:59", false},
      {"Asia/Tokyo", 2026, 3, 21, 17, 0, 0, "2026-3-22", "02:00:00", true},
      {"Asia/Tokyo", 2026, 12, 1, 3, 0, 0, "2026-12-1", "12:00:00", false},
  };
  ZeroOffsets();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Zone << " " << c.LocalDate << " " << c.LocalTime);
    Host.SetZoneTime(c.Zone, c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
    InitTimeBase(Time, Host);
    EXPECT_EQ(Time.DstActive, c.Dst);
    const Date date = Host.GetDate();
    EXPECT_EQ(std::to_string(date.Year) + "-" + std::to_string(date.Month) + "-" +
                  std::to_string(date.Day),
              c.LocalDate);
    EXPECT_EQ(ShowCity(), c.LocalTime);
    EXPECT_EQ(Time.DstActive, c.Dst);
  }
}

// Across a change while running: a zone with rules turns DstActive at the reading that shows
// the new time; without rules the value of the start is kept.
TEST_F(TimeBaseTest, DaylightSavingFollowsTheZoneWhileRunning) {
  struct Case {
    const char* Zone;
    int Year, Month, Day, Hour, Minute;  // UTC, the moment of the change
    bool Before, After;
  } cases[] = {
      {"Europe/Berlin", 2026, 10, 25, 1, 0, true, false},
      {"Europe/Berlin", 2026, 3, 29, 1, 0, false, true},
      {"Australia/Sydney", 2026, 10, 3, 16, 0, false, true},
      {"UTC", 2026, 9, 27, 2, 0, true, true},
      {"Asia/Tokyo", 2026, 3, 21, 17, 0, false, false},
  };
  Config.LocalOffset[0] = 0;
  Config.DstOffset[0] = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Zone);
    Host.SetZoneTime(c.Zone, c.Year, c.Month, c.Day, c.Hour, c.Minute, 0);
    Host.Advance(-1);
    InitTimeBase(Time, Host);
    ReadClock(Time, Host);
    ComputeCityTimes(Time, Config);
    const double before = Time.CityTime[1];
    EXPECT_EQ(Time.DstActive, c.Before);
    Host.Advance(1);
    ShowCity();
    EXPECT_EQ(Time.DstActive, c.After);
    if (c.Before != c.After) {
      // The city one hour behind in summer runs on by the second that passed.
      EXPECT_EQ(WrapDay(Time.CityTime[1] - before), 1);
    }
  }
}

TEST_F(TimeBaseTest, DisplayTimerCountsAcrossMidnight) {
  Config.DisplaySeconds = 30;
  StartAt(23, 59, 50);
  Host.SetTime(0, 0, 19, 99);
  ReadClock(Time, Host);
  EXPECT_FALSE(DisplayTimeUp(Time, Config));
  Host.SetTime(0, 0, 20);
  ReadClock(Time, Host);
  EXPECT_TRUE(DisplayTimeUp(Time, Config));

  RestartDisplayTimer(Time, Host);
  EXPECT_EQ(Time.DisplayStart, 20);
  EXPECT_FALSE(DisplayTimeUp(Time, Config));
}

// The system time set back or on (by hand or by a time service): the times shown follow it, the
// timers count the seconds that really passed.
TEST_F(TimeBaseTest, ClockStepsMoveTheTimesButNotTheTimers) {
  // clang-format off
  struct Case { int Hour, Minute, Second; double Step; } cases[] = {
      {10, 0, 0, -10}, {10, 0, 0, -60}, {10, 0, 0, -3600}, {10, 0, 0, 10}, {10, 0, 0, 3600},
      {0, 0, 1, -10},      // back over midnight
      {23, 59, 58, -3600},  // the timers run over midnight, the shown time does not
  };
  // clang-format on
  ZeroOffsets();
  Config.DisplaySeconds = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Step);
    StartAt(c.Hour, c.Minute, c.Second);
    Host.Advance(1);
    Host.StepClock(c.Step);
    EXPECT_EQ(ShowCity(),
              FormatTime(WrapDay(c.Hour * 3600 + c.Minute * 60 + c.Second + 1 + c.Step)));
    Host.Advance(3.99);
    ReadClock(Time, Host);
    EXPECT_FALSE(HintTimeUp(Time));
    Host.Advance(0.01);
    ReadClock(Time, Host);
    EXPECT_TRUE(HintTimeUp(Time));
    Host.Advance(2.99);
    ReadClock(Time, Host);
    EXPECT_FALSE(DisplayTimeUp(Time, Config));
    Host.Advance(0.01);
    ReadClock(Time, Host);
    EXPECT_TRUE(DisplayTimeUp(Time, Config));

    // Restarted after a step (the setup menu left), then another step: 8 s from the restart.
    RestartDisplayTimer(Time, Host);
    Host.StepClock(-c.Step);
    Host.Advance(7.99);
    ReadClock(Time, Host);
    EXPECT_FALSE(DisplayTimeUp(Time, Config));
    Host.Advance(0.01);
    ReadClock(Time, Host);
    EXPECT_TRUE(DisplayTimeUp(Time, Config));
  }
}

TEST_F(TimeBaseTest, DisplaySecondsBelowFiveNeverEndTheDisplay) {
  StartAt(8, 0, 0);
  Host.Advance(3600);
  ReadClock(Time, Host);
  for (uint8_t seconds = 0; seconds <= 4; ++seconds) {
    Config.DisplaySeconds = seconds;
    EXPECT_FALSE(DisplayTimeUp(Time, Config)) << int{seconds};
  }
  Config.DisplaySeconds = 5;
  EXPECT_TRUE(DisplayTimeUp(Time, Config));
  Host.SetTime(8, 0, 4, 99);
  ReadClock(Time, Host);
  EXPECT_FALSE(DisplayTimeUp(Time, Config));
}

TEST_F(TimeBaseTest, HintTimerRunsOutAfterFiveSecondsAcrossMidnight) {
  StartAt(23, 59, 58);
  EXPECT_TRUE(Time.HintTimerRunning);
  Host.SetTime(0, 0, 2, 99);
  ReadClock(Time, Host);
  EXPECT_FALSE(HintTimeUp(Time));
  Host.SetTime(0, 0, 3);
  ReadClock(Time, Host);
  EXPECT_TRUE(HintTimeUp(Time));
  Time.HintTimerRunning = false;
  EXPECT_FALSE(HintTimeUp(Time));
}

}  // namespace
}  // namespace quorvale
