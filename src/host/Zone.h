// The computer's zone as its local-time conversion shows it: whether its offset from UTC
// changes within a year, and whether a converted moment lies in its daylight saving.
#pragma once

#include <time.h>

#include "host/Host.h"
#include "host/LocalZone.h"

namespace quorvale {

// One local year of a zone.
struct ZoneYear {
  int Year = -1;  // tm_year; -1 before the first look
  bool HasRules = false;
  // Daylight-saving time is the lower offset (a few zones mark their winter that way): the
  // period of the clocks put forward is then the one the zone calls standard.
  bool NegativeSaving = false;
};
ZoneYear ExamineZoneYear(const LocalZone& zone, int tmYear);

// The answer for a local time converted in the zone, in the year examined.
ZoneDaylight DaylightOf(const tm& local, const ZoneYear& year);

}  // namespace quorvale
