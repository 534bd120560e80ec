#include "core/TimeBase.h"

#include "core/Rounding.h"

namespace quorvale {

namespace {

constexpr double SecondsPerHour = 3600.0;
constexpr int64_t HundredthsPerDay = 8640000;
constexpr double HintSeconds = 5.0;
constexpr unsigned MinTimedDisplay = 5;  // 1..4 never end the display

// Times are kept at the nearest double to a whole hundredth: a sum such as 10.29 + 86389.71
// could otherwise land a hair below 86400 and show a second late (or the same second twice).
double RoundHundredths(double seconds) { return RoundHalfAway(seconds * 100.0) / 100.0; }

// The first day from `from` on that the calendar formula marks as a Sunday; 7 days always hold one.
int FirstSunday(long long year, int yearTerm, int from) {
  int day = from;
  while ((year + year / 4 + yearTerm + day + 6) % 7 != 0) ++day;
  return day;
}

}  // namespace

[[gnu::hot]] void ReadClock(TimeBase& time, Host& host) {
  TimeOfDay t = host.GetTime();
  long hundredths = ((t.Hour * 60L + t.Minute) * 60L + t.Second) * 100L + t.Hundredths;
  time.NowSeconds = static_cast<double>(hundredths) / 100.0;
  // From the conversion that gave this time: at the zone's change the first city's time jumps
  // and DstActive turns with it, so every other city keeps its time.
  const ZoneDaylight zone = host.DaylightSaving();
  if (zone != ZoneDaylight::NoRules) time.DstActive = zone == ZoneDaylight::Daylight;

  time.SteadyHundredths = host.SteadyHundredths();
  int64_t timer = static_cast<int64_t>(RoundHalfAway(time.TimerAtStart * 100.0)) +
                  (time.SteadyHundredths - time.SteadyAtStart);
  timer %= HundredthsPerDay;
  if (timer < 0) timer += HundredthsPerDay;
  time.TimerSeconds = static_cast<double>(timer) / 100.0;
}

[[gnu::hot]] double WrapDay(double seconds) {
  while (seconds > SecondsPerDay) seconds -= SecondsPerDay;
  while (seconds < 0) seconds += SecondsPerDay;
  return seconds;
}

[[gnu::hot]] double ElapsedSince(const TimeBase& time, double start) {
  double elapsed = RoundHundredths(time.TimerSeconds - start);
  if (elapsed < 0) elapsed += SecondsPerDay;
  return elapsed;
}

void InitTimeBase(TimeBase& time, Host& host) {
  ReadClock(time, host);
  time.SteadyAtStart = time.SteadyHundredths;
  time.TimerAtStart = time.NowSeconds;
  time.TimerSeconds = time.NowSeconds;
  time.HintTimerRunning = true;
  time.HintStart = time.TimerSeconds;
  time.DisplayStart = time.TimerSeconds;
  if (host.DaylightSaving() == ZoneDaylight::NoRules)
    time.DstActive = InDstPeriod(host.GetDate(), time.NowSeconds);
}

void SetCommandLineTime(TimeBase& time, int hours, int minutes, int seconds) {
  time.CommandLineTime = hours * SecondsPerHour + minutes * 60.0 + seconds;
  time.TimeShift =
      RoundHundredths(WrapDay(RoundHundredths(time.CommandLineTime - time.NowSeconds)));
}

bool InDstPeriod(const Date& date, double nowSeconds) {
  if (date.Month < 3 || date.Month > 9) return false;
  // Date and hour as one ordered number; 64 bits, so no year can overflow it.
  const long long year = date.Year;
  const long long hour = static_cast<long long>(nowSeconds / SecondsPerHour);
  const long long nowKey = year * 1000000 + date.Month * 10000 + date.Day * 100 + hour;
  const long long startKey = year * 1000000 + 30000 + FirstSunday(year, 51, 22) * 100 + 2;
  const long long endKey = year * 1000000 + 90000 + FirstSunday(year, 53, 23) * 100 + 2;
  return startKey <= nowKey && nowKey < endKey;
}

void RestartDisplayTimer(TimeBase& time, Host& host) {
  ReadClock(time, host);
  time.DisplayStart = time.TimerSeconds;
}

[[gnu::hot]] bool DisplayTimeUp(const TimeBase& time, const ConfigRecord& config) {
  return config.DisplaySeconds >= MinTimedDisplay &&
         ElapsedSince(time, time.DisplayStart) >= config.DisplaySeconds;
}

bool HintTimeUp(const TimeBase& time) {
  return time.HintTimerRunning && ElapsedSince(time, time.HintStart) >= HintSeconds;
}

uint8_t ClocksShown(const ConfigRecord& config) {
  if (config.ClockCount == 0) return 2;
  if (config.ClockCount > CityCount) return CityCount;
  return config.ClockCount;
}

[[gnu::hot]] void ComputeCityTimes(TimeBase& time, const ConfigRecord& config) {
  const auto clocks = static_cast<std::size_t>(ClocksShown(config));
  for (std::size_t i = 1; i <= clocks; ++i) {
    double t = RoundHundredths(
        WrapDay(time.NowSeconds + time.TimeShift + SecondsPerHour * config.LocalOffset[i - 1]));
    if (time.DstActive) t = RoundHundredths(WrapDay(t + SecondsPerHour * config.DstOffset[i - 1]));
    time.CityTime[i] = t;
  }
}

[[gnu::hot]] std::string FormatTime(double cityTime) {
  // Truncation drops the hundredths; anything outside a day (never produced here) shows as 0.
  long whole = cityTime >= 0 && cityTime <= SecondsPerDay ? static_cast<long>(cityTime) : 0;
  // Each part has two digits (the hours 24 at most), written in place: a board formats every
  // clock every second.
  const long parts[3] = {whole / 3600, whole % 3600 / 60, whole % 60};
  std::string text = "00:00:00";
  for (std::size_t i = 0; i < 3; ++i) {
    text[3 * i] = static_cast<char>('0' + parts[i] / 10);
    text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}

[[gnu::hot]] std::string TwoDigits(unsigned n) {
  std::string text = std::to_string(n);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

}  // namespace quorvale
