/*
 * Samples a zone's UTC offset weekly through one year, then uses that summary to class converted
 * local times as daylight, standard or without rules.
 */
#include "host/Zone.h"

#include <algorithm>
#include <climits>

namespace quorvale {

ZoneYear ExamineZoneYear(const LocalZone& zone, int tmYear) {
  ZoneYear year;
  year.Year = tmYear;
  const int64_t first = UtcSeconds(tmYear, 0, 1);
  // A week apart over the whole year: every daylight-saving period lasts longer than that.
  constexpr int64_t Week = 7 * 86400;
  // The inverted start values keep a comparison below false when no sample reached one of its
  // sides.
  long lowest = LONG_MAX, highest = LONG_MIN;
  long lowestDaylight = LONG_MAX, highestStandard = LONG_MIN;
  for (int week = 0; week <= 52; ++week) {
    tm local{};
    if (!zone.Convert(first + week * Week, local)) continue;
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
  // Negative saving flips the flag: winter at offset 0 with tm_isdst 1 gives Standard, summer at
  // 3600 with 0 gives Daylight.
  const bool daylight = (local.tm_isdst > 0) != year.NegativeSaving;
  return daylight ? ZoneDaylight::Daylight : ZoneDaylight::Standard;
}

}  // namespace quorvale
