// The computer's zone as the C library's local-time conversion shows it: whether its offset
// from UTC changes within a year, and whether a converted moment lies in its daylight saving.
#pragma once

#include <time.h>

#include "host/Host.h"

namespace quorvale {

// One local year of the zone in the TZ the process uses now.
struct ZoneYear {
  int Year = -1;  // tm_year; -1 before the first look
  bool HasRules = false;
  // Daylight-saving time is the lower offset (a few zones mark their winter that way): the
  // period of the clocks put forward is then the one the zone calls standard.
  bool NegativeSaving = false;
};
ZoneYear ExamineZoneYear(int tmYear);

// The answer for a local time from localtime_r, in the year examined.
ZoneDaylight DaylightOf(const tm& local, const ZoneYear& year);

}  // namespace quorvale
