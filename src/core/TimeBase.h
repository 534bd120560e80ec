// The time base: the clock as seconds of the day, the /T shift, the daylight-saving decision,
// the display and hint timers, and each city's time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/ConfigRecord.h"
#include "host/Host.h"

namespace quorvale {

inline constexpr double SecondsPerDay = 86400.0;

struct TimeBase {
  double NowSeconds = 0;       // the time of day at the last ReadClock
  double CommandLineTime = 0;  // the /T time, whole seconds; 0 without /T
  double TimeShift = 0;        // added to the system time for every clock
  // The daylight-saving period is in effect: the zone's own, at every reading, where it has
  // rules; else the built-in rule's, decided once at start-up.
  bool DstActive = false;
  // The timers count on a time of day run on from the start by the steady clock: the same as
  // NowSeconds until the system time is set, and untouched by such a step.
  double TimerSeconds = 0;       // at the last ReadClock
  int64_t SteadyHundredths = 0;  // the steady clock at the last ReadClock
  int64_t SteadyAtStart = 0;     // the steady clock at InitTimeBase
  double TimerAtStart = 0;       // NowSeconds then
  double DisplayStart = 0;       // the timers' starts are TimerSeconds readings
  bool HintTimerRunning = false;
  double HintStart = 0;
  std::array<double, CityCount + 1> CityTime{};  // index 1..9
};

void ReadClock(TimeBase& time, Host& host);
double WrapDay(double seconds);
// The timers' seconds since start (a TimerSeconds reading), across midnight.
double ElapsedSince(const TimeBase& time, double start);
void InitTimeBase(TimeBase& time, Host& host);
void SetCommandLineTime(TimeBase& time, int hours, int minutes, int seconds);
bool InDstPeriod(const Date& date, double nowSeconds);
void RestartDisplayTimer(TimeBase& time, Host& host);
bool DisplayTimeUp(const TimeBase& time, const ConfigRecord& config);
bool HintTimeUp(const TimeBase& time);
// How many clocks show a time: ClockCount, with 0 taken as 2 and anything above 9 as 9.
uint8_t ClocksShown(const ConfigRecord& config);
void ComputeCityTimes(TimeBase& time, const ConfigRecord& config);
std::string FormatTime(double cityTime);
std::string TwoDigits(unsigned n);

}  // namespace quorvale
