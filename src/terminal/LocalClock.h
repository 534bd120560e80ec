// The local time of the wall clock's readings, converted only where a minute begins, and the
// zone's daylight saving at the last of them.
#pragma once

#include <time.h>

#include <utility>

#include "host/Host.h"
#include "host/LocalZone.h"
#include "host/Zone.h"

namespace quorvale {

class LocalClock {
 public:
  LocalClock() = default;  // in UTC
  explicit LocalClock(LocalZone zone) : Zone(std::move(zone)) {}
  // The local time of a reading of the wall clock, which is kept as the last one.
  const tm& At(const timespec& now);
  bool Read() const { return CachedSecond >= 0; }
  // When the clock was last read.
  const timespec& LastReading() const { return Last; }
  // The zone's daylight saving at the last reading (one must have been made); its rules are
  // looked at once a year.
  ZoneDaylight DaylightSaving();

 private:
  LocalZone Zone;
  time_t CachedSecond = -1;
  tm CachedLocal{};
  ZoneYear CachedZone;  // the zone's rules in the year of CachedLocal
  timespec Last{};
};

}  // namespace quorvale
