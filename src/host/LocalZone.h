// The computer's zone and the local time of an instant in it, converted by the program itself:
// the zone as the C library decides it from TZ (a zone file in the TZif format, or a POSIX TZ
// string), read once, and the same fields as its local-time conversion gives.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/Files.h"

namespace quorvale {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (month 1..12), and back;
// exact for every year an int64_t of days can hold.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
struct CivilDate {
  int64_t Year = 1970;
  unsigned Month = 1, Day = 1;
};
CivilDate CivilFromDays(int64_t days);

// Seconds since the epoch of a UTC date and time (the fields as a tm holds them).
int64_t UtcSeconds(int tmYear, int tmMon, int tmMday, int hour = 0, int minute = 0, int second = 0);

// The zone where TZ is not set.
inline constexpr const char* DefaultZoneFile = "/etc/localtime";

// Where the zone is found: the environment, and the places the C library looks.
struct ZoneSource {
  const char* Tz = nullptr;     // TZ; nullptr: not set
  const char* TzDir = nullptr;  // TZDIR: the zone files' directory instead of ZoneDirectory
  bool Secure = false;          // raised rights: no file outside the zone directory
  std::string DefaultFile = DefaultZoneFile;
};

inline constexpr const char* ZoneDirectory = "/usr/share/zoneinfo";
// A zone file larger than this is refused (the largest real ones have a few kilobytes).
inline constexpr uint64_t ZoneMaxFileSize = 1 << 20;

class LocalZone {
 public:
  LocalZone() = default;  // UTC

  // The zone of the process's environment (TZ, TZDIR, its rights), read now.
  static LocalZone FromEnvironment(FileSystem& files);
  static LocalZone Load(FileSystem& files, const ZoneSource& source);
  // The zone of a TZif file's bytes; false where the C library would refuse the file.
  bool ReadZoneFile(const std::vector<uint8_t>& bytes);
  // The zone of a POSIX TZ string (no file looked for, no default rule file).
  static LocalZone FromRules(const char* tz);

  // The local time of a UTC instant: tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_sec (60 in
  // a leap second), tm_wday, tm_yday, tm_isdst and tm_gmtoff; false (local untouched) where the
  // year does not fit in tm_year.
  bool Convert(int64_t utc, tm& local) const;

  // Where the zone's offset changes by its file, and where leap seconds are inserted (the
  // moments the tests compare around).
  std::vector<int64_t> FileMoments() const;

  // How a POSIX TZ string's two rules stand, as parsed (a part that does not parse leaves the
  // rest as the C library leaves it: zero offsets, day 0 of the year).
  struct Rule {
    enum class Kind : uint8_t { Day0, Julian1, MonthWeekDay };
    int64_t Offset = 0;  // seconds east of UTC
    Kind Type = Kind::Day0;
    uint16_t Day = 0, Month = 0, Week = 0;
    int32_t Seconds = 0;  // the time of day of the change, local time of the rule before
  };
  struct Rules {
    Rule Standard, Daylight;
  };

 private:
  struct Type {
    int32_t Offset = 0;
    bool Daylight = false;
    bool StandardTime = false;  // the transitions to it are given in standard time
    bool UtcTime = false;       // ... or in UTC
  };
  struct Leap {
    int64_t At = 0;
    int32_t Correction = 0;
  };
  // The TZ string's rules, trying the default rule file where its daylight saving has none
  // (files given); false for a zone file's footer that does not parse whole.
  bool ParseRules(const char* tz, FileSystem* files, const std::string& directory, bool footer);
  // The default rule file's transitions moved to the offsets a TZ string gives.
  bool TakeDefaultRules(FileSystem& files, const std::string& directory, int64_t standard,
                        int64_t daylight);
  bool Local(int64_t utc, int64_t offset, int leapSeconds, bool daylight, tm& local) const;

  bool FromFile = false;
  std::vector<int64_t> Transitions;
  std::vector<uint8_t> TypeOf;  // of each transition
  std::vector<Type> Types;
  std::vector<Leap> Leaps;
  bool HasFooter = false;  // the rules after the last transition
  Rules Posix;             // the footer's, or those of a zone without a file
};

}  // namespace quorvale
