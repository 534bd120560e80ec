#include "host/Zone.h"

#include <algorithm>
#include <climits>

namespace quorvale {

ZoneYear ExamineZoneYear(int tmYear) {
  ZoneYear year;
  year.Year = tmYear;
  tm start{};
  start.tm_year = tmYear;
  start.tm_mday = 1;
  const time_t first = timegm(&start);
  // A week apart over the whole year: every daylight-saving period lasts longer than that.
  constexpr time_t Week = 7 * 86400;
  long lowest = LONG_MAX, highest = LONG_MIN;
  long lowestDaylight = LONG_MAX, highestStandard = LONG_MIN;
  for (int week = 0; week <= 52; ++week) {
    const time_t at = first + week * Week;
    tm local{};
    if (localtime_r(&at, &local) == nullptr) continue;
    const long offset = local.tm_gmtoff;
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset);
    if (local.tm_isdst > 0)
      lowestDaylight = std::min(lowestDaylight, offset);
    else
      highestStandard = std::max(highestStandard, offset);
  }
  year.HasRules = lowest < highest;
  year.NegativeSaving = lowestDaylight < highestStandard;
  return year;
}

ZoneDaylight DaylightOf(const tm& local, const ZoneYear& year) {
  if (!year.HasRules) return ZoneDaylight::NoRules;
  const bool daylight = (local.tm_isdst > 0) != year.NegativeSaving;
  return daylight ? ZoneDaylight::Daylight : ZoneDaylight::Standard;
}

}  // namespace quorvale
