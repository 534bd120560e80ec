#include "host/LocalZone.h"

#include <stdlib.h>
#include <sys/auxv.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace quorvale {

namespace {

constexpr int64_t SecondsPerDay = 86400;
constexpr const char* DefaultRuleFile = "posixrules";

bool IsLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Days of the year before each month, and the year's length, for common and leap years.
constexpr uint16_t MonthStart[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An unsigned short as the C library's scanf reads one ("%hu"): blanks, a sign, decimal
// digits; a negative number wraps, a number too large for an unsigned long is its largest.
bool ScanShort(const char*& text, uint16_t& value) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!IsDigit(*p)) return false;
  unsigned long number = 0;
  bool overflow = false;
  for (; IsDigit(*p); ++p) {
    const auto digit = static_cast<unsigned long>(*p - '0');
    if (number > (ULONG_MAX - digit) / 10) overflow = true;
    number = number * 10 + digit;
  }
  if (overflow)
    number = ULONG_MAX;
  else if (negative)
    number = 0 - number;
  value = static_cast<uint16_t>(number);
  text = p;
  return true;
}

// "hh[:mm[:ss]]" as the C library scans it: how many parts were read (0: none), text after the
// last part read.
int ScanClock(const char*& text, uint16_t& hh, uint16_t& mm, uint16_t& ss) {
  const char* p = text;
  if (!ScanShort(p, hh)) return 0;
  text = p;
  if (*p != ':') return 1;
  ++p;
  if (!ScanShort(p, mm)) return 1;
  text = p;
  if (*p != ':') return 2;
  ++p;
  if (!ScanShort(p, ss)) return 2;
  text = p;
  return 3;
}

bool ParseName(const char*& tz) {
  const char* p = tz;
  while (IsAlpha(*p)) ++p;
  if (p - tz < 3) {
    p = tz;
    if (*p++ != '<') return false;
    const char* start = p;
    while (IsAlpha(*p) || IsDigit(*p) || *p == '+' || *p == '-') ++p;
    const auto length = p - start;
    if (*p++ != '>' || length < 3) return false;
  }
  tz = p;
  return true;
}

// The offset east of UTC ("[+-]hh[:mm[:ss]]" is west); a missing daylight offset is an hour
// more than the standard one.
bool ParseOffset(const char*& tz, bool daylight, LocalZone::Rules& rules) {
  const char* p = tz;
  if (!daylight && (*p == '\0' || (*p != '+' && *p != '-' && !IsDigit(*p)))) return false;
  int64_t sign = -1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? 1 : -1;
  tz = p;
  uint16_t hh = 0, mm = 0, ss = 0;
  if (ScanClock(p, hh, mm, ss) > 0) {
    const int64_t seconds = std::min<int64_t>(ss, 59) + std::min<int64_t>(mm, 59) * 60 +
                            std::min<int64_t>(hh, 24) * 3600;
    (daylight ? rules.Daylight : rules.Standard).Offset = sign * seconds;
  } else if (!daylight) {
    rules.Standard.Offset = 0;
    return false;
  } else {
    rules.Daylight.Offset = rules.Standard.Offset + 3600;
  }
  tz = p;
  return true;
}

// One rule of change: "Jn", "n" or "Mm.w.d", then "/time"; none at all is the US rule of 2007.
bool ParseChange(const char*& tz, bool toStandard, LocalZone::Rule& rule) {
  using Kind = LocalZone::Rule::Kind;
  const char* p = tz;
  p += *p == ',';
  if (*p == 'J' || IsDigit(*p)) {
    rule.Type = *p == 'J' ? Kind::Julian1 : Kind::Day0;
    if (rule.Type == Kind::Julian1 && !IsDigit(*++p)) return false;
    unsigned long day = 0;
    for (; IsDigit(*p) && day <= 365; ++p) day = day * 10 + static_cast<unsigned long>(*p - '0');
    if (day > 365 || (rule.Type == Kind::Julian1 && day == 0)) return false;
    rule.Day = static_cast<uint16_t>(day);
  } else if (*p == 'M') {
    rule.Type = Kind::MonthWeekDay;
    ++p;
    // Each number is kept as it is read, as scanf keeps it, even where the rule then fails.
    uint16_t* fields[] = {&rule.Month, &rule.Week, &rule.Day};
    int read = 0;
    while (read < 3 && ScanShort(p, *fields[read])) {
      ++read;
      if (read < 3 && *p++ != '.') break;
    }
    if (read != 3 || rule.Month < 1 || rule.Month > 12 || rule.Week < 1 || rule.Week > 5 ||
        rule.Day > 6) {
      // The library would look up a month that does not exist: the day of the year instead.
      if (rule.Month < 1 || rule.Month > 12) rule.Type = Kind::Day0;
      return false;
    }
  } else if (*p == '\0') {
    rule.Type = Kind::MonthWeekDay;
    rule.Month = toStandard ? 11 : 3;
    rule.Week = toStandard ? 1 : 2;
    rule.Day = 0;
  } else {
    return false;
  }
  if (*p != '\0' && *p != '/' && *p != ',') return false;
  if (*p == '/') {
    ++p;
    if (*p == '\0') return false;
    const bool negative = *p == '-';
    p += negative;
    uint16_t hh = 2, mm = 0, ss = 0;
    ScanClock(p, hh, mm, ss);
    const int32_t seconds = hh * 3600 + mm * 60 + ss;
    rule.Seconds = negative ? -seconds : seconds;
  } else {
    rule.Seconds = 2 * 3600;
  }
  tz = p;
  return true;
}

// The moment a rule changes the clock in a year, as the C library has it: every year before
// 1971 counts its days from 1970-01-01.
int64_t ChangeIn(const LocalZone::Rule& rule, int64_t year) {
  using Kind = LocalZone::Rule::Kind;
  int64_t t = year > 1970 ? DaysFromCivil(year, 1, 1) * SecondsPerDay : 0;
  const int leap = IsLeap(year) ? 1 : 0;
  switch (rule.Type) {
    case Kind::Julian1:
      t += (rule.Day - 1) * SecondsPerDay;
      if (rule.Day >= 60 && leap) t += SecondsPerDay;
      break;
    case Kind::Day0: t += rule.Day * SecondsPerDay; break;
    case Kind::MonthWeekDay: {
      const int64_t before = MonthStart[leap][rule.Month - 1];
      const int64_t length = MonthStart[leap][rule.Month] - before;
      t += before * SecondsPerDay;
      // The weekday of the month's first day (Zeller's congruence, as the library computes it).
      const int64_t m1 = (rule.Month + 9) % 12 + 1;
      const int64_t yy0 = rule.Month <= 2 ? year - 1 : year;
      const int64_t yy1 = yy0 / 100, yy2 = yy0 % 100;
      int64_t dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
      if (dow < 0) dow += 7;
      int64_t d = rule.Day - dow;
      if (d < 0) d += 7;
      for (unsigned i = 1; i < rule.Week; ++i) {
        if (d + 7 >= length) break;
        d += 7;
      }
      t += d * SecondsPerDay;
      break;
    }
  }
  return t - rule.Offset + rule.Seconds;
}

// The UTC year of an instant; false where it does not fit in tm_year.
bool UtcYear(int64_t utc, int64_t& year) {
  int64_t days = utc / SecondsPerDay;
  if (utc % SecondsPerDay < 0) --days;
  year = CivilFromDays(days).Year;
  return year - 1900 >= INT_MIN && year - 1900 <= INT_MAX;
}

// Daylight saving by the rules at an instant: the changes of its UTC year, the daylight period
// running over the year's end where it begins after it ends.
bool InDaylight(const LocalZone::Rules& rules, int64_t utc, int64_t year) {
  const int64_t start = ChangeIn(rules.Standard, year);
  const int64_t end = ChangeIn(rules.Daylight, year);
  if (start > end) return utc < end || utc >= start;
  return utc >= start && utc < end;
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
int64_t Be64(const uint8_t* p) {
  return static_cast<int64_t>(static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4));
}

// The counts of a TZif header.
struct Counts {
  uint64_t UtcIndicators, StandardIndicators, Leaps, Transitions, Types, Chars;
};

// The header at offset: false unless it is one with no negative count and at most as many
// indicators as types.
bool ReadHeader(const std::vector<uint8_t>& bytes, uint64_t at, Counts& counts, char& version) {
  if (at > bytes.size() || bytes.size() - at < 44) return false;
  const uint8_t* p = bytes.data() + at;
  if (std::memcmp(p, "TZif", 4) != 0) return false;
  version = static_cast<char>(p[4]);
  uint64_t* fields[] = {&counts.UtcIndicators, &counts.StandardIndicators,
                        &counts.Leaps,         &counts.Transitions,
                        &counts.Types,         &counts.Chars};
  for (int i = 0; i < 6; ++i) {
    const uint32_t count = Be32(p + 20 + 4 * i);
    if (count > INT32_MAX) return false;
    *fields[i] = count;
  }
  return counts.StandardIndicators <= counts.Types && counts.UtcIndicators <= counts.Types;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.Day = dayOfYear - (153 * mp + 2) / 5 + 1;
  date.Month = mp < 10 ? mp + 3 : mp - 9;
  date.Year = static_cast<int64_t>(yearOfEra) + era * 400 + (date.Month <= 2);
  return date;
}

int64_t UtcSeconds(int tmYear, int tmMon, int tmMday, int hour, int minute, int second) {
  const int64_t days =
      DaysFromCivil(int64_t{tmYear} + 1900, static_cast<unsigned>(tmMon + 1), 1) + tmMday - 1;
  return days * SecondsPerDay + hour * 3600LL + minute * 60LL + second;
}

LocalZone LocalZone::FromEnvironment(FileSystem& files) {
  ZoneSource source;
  source.Tz = ::getenv("TZ");
  source.TzDir = ::getenv("TZDIR");
  source.Secure = ::getauxval(AT_SECURE) != 0;
  return Load(files, source);
}

[[gnu::cold]] LocalZone LocalZone::Load(FileSystem& files, const ZoneSource& source) {
  const std::string directory =
      source.TzDir != nullptr && *source.TzDir != '\0' ? source.TzDir : ZoneDirectory;
  const char* tz = source.Tz;
  if (tz != nullptr && *tz == '\0') tz = "Universal";  // an empty TZ: the UTC zone's file
  if (tz != nullptr && *tz == ':') ++tz;

  LocalZone zone;
  const std::string name = tz != nullptr ? tz : source.DefaultFile;
  // With raised rights only the default zone and the files of the zone directory are read.
  const bool refused = source.Secure && tz != nullptr &&
                       ((name[0] == '/' && name != DefaultZoneFile &&
                         name.compare(0, std::strlen(ZoneDirectory), ZoneDirectory) != 0) ||
                        name.find("../") != std::string::npos);
  if (!name.empty() && !refused) {
    const std::string path = name[0] == '/' ? name : directory + "/" + name;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(files, path, bytes, ZoneMaxFileSize) && zone.ReadZoneFile(bytes)) return zone;
  }
  zone = LocalZone();
  // No file: UTC where nothing or the default was named, else the name as a TZ string.
  if (tz == nullptr || *tz == '\0' || std::strcmp(tz, DefaultZoneFile) == 0) return zone;
  zone.ParseRules(tz, &files, directory, false);
  return zone;
}

LocalZone LocalZone::FromRules(const char* tz) {
  LocalZone zone;
  zone.ParseRules(tz, nullptr, {}, false);
  return zone;
}

bool LocalZone::ParseRules(const char* tz, FileSystem* files, const std::string& directory,
                           bool footer) {
  // A zone file's footer that does not parse is a broken file; a TZ string's parts that do not
  // leave the rules as the library leaves them.
  Posix = Rules();
  if (!ParseName(tz) || !ParseOffset(tz, false, Posix)) return !footer;
  if (*tz == '\0') {
    Posix.Daylight.Offset = Posix.Standard.Offset;  // no daylight saving
    return true;
  }
  if (ParseName(tz)) {
    ParseOffset(tz, true, Posix);
    if (*tz == '\0' || (tz[0] == ',' && tz[1] == '\0')) {
      if (footer) return false;  // a zone file's own rules never lack their dates
      if (files != nullptr &&
          TakeDefaultRules(*files, directory, Posix.Standard.Offset, Posix.Daylight.Offset))
        return true;
    }
  } else if (footer) {
    return false;
  }
  const bool parsed =
      ParseChange(tz, false, Posix.Standard) && ParseChange(tz, true, Posix.Daylight);
  return parsed || !footer;
}

bool LocalZone::TakeDefaultRules(FileSystem& files, const std::string& directory, int64_t standard,
                                 int64_t daylight) {
  std::vector<uint8_t> bytes;
  LocalZone rules;
  if (!ReadWholeFile(files, directory + "/" + DefaultRuleFile, bytes, ZoneMaxFileSize) ||
      !rules.ReadZoneFile(bytes) || rules.Types.size() < 2)
    return false;
  // The offsets the file's transitions were given in: its last standard and daylight types.
  int64_t fileStandard = 0, fileDaylight = 0;
  bool standardSeen = false, daylightSeen = false;
  for (size_t i = rules.Transitions.size(); i-- > 0 && !(standardSeen && daylightSeen);) {
    const Type& type = rules.Types[rules.TypeOf[i]];
    if (!standardSeen && !type.Daylight) {
      standardSeen = true;
      fileStandard = type.Offset;
    } else if (!daylightSeen && type.Daylight) {
      daylightSeen = true;
      fileDaylight = type.Offset;
    }
  }
  if (rules.Transitions.empty()) fileStandard = fileDaylight = rules.Types[0].Offset;
  if (!rules.Transitions.empty() && !daylightSeen) fileDaylight = fileStandard;
  // A transition given in local time stays at that local time, of the offset in force before
  // it (the library moves it the other way, or by the whole daylight offset).
  bool wasDaylight = false;
  for (size_t i = 0; i < rules.Transitions.size(); ++i) {
    const Type type = rules.Types[rules.TypeOf[i]];
    rules.TypeOf[i] = type.Daylight ? 1 : 0;
    if (!type.UtcTime) {
      if (wasDaylight && !type.StandardTime)
        rules.Transitions[i] += fileDaylight - daylight;
      else
        rules.Transitions[i] += fileStandard - standard;
    }
    wasDaylight = type.Daylight;
  }
  rules.Types.resize(2);
  rules.Types[0] = Type{static_cast<int32_t>(standard), false, false, false};
  rules.Types[1] = Type{static_cast<int32_t>(daylight), true, false, false};
  // Past the last transition the file's rules, at the string's offsets (the library keeps the
  // file's there).
  const bool footerSaves = rules.Posix.Standard.Offset != rules.Posix.Daylight.Offset;
  rules.Posix.Standard.Offset = standard;
  rules.Posix.Daylight.Offset = footerSaves ? daylight : standard;
  *this = std::move(rules);
  return true;
}

[[gnu::cold]] bool LocalZone::ReadZoneFile(const std::vector<uint8_t>& bytes) {
  Counts counts{};
  char version = 0;
  if (!ReadHeader(bytes, 0, counts, version)) return false;
  uint64_t at = 44;
  unsigned width = 4;
  if (version != '\0') {
    // The 64-bit block after the 32-bit one.
    at += counts.Transitions * 5 + counts.Types * 6 + counts.Chars + counts.Leaps * 8 +
          counts.StandardIndicators + counts.UtcIndicators;
    if (!ReadHeader(bytes, at, counts, version)) return false;
    at += 44;
    width = 8;
  }
  const uint64_t size = bytes.size();
  const uint64_t data = counts.Transitions * (width + 1) + counts.Types * 6 + counts.Chars +
                        counts.Leaps * (width + 4) + counts.StandardIndicators +
                        counts.UtcIndicators;
  if (size - at < data) return false;
  // A 64-bit block is followed by a line of its own: "\n", the TZ string, "\n" (taken as such
  // without looking at the last byte); at least two bytes.
  const uint64_t footer = size - at - data;
  if (width == 8 && footer < 2) return false;
  // No types, or transitions out of order: a broken file (the library trips over the first and
  // answers arbitrarily for the second).
  if (counts.Types == 0) return false;

  const uint8_t* p = bytes.data() + at;
  Transitions.resize(counts.Transitions);
  for (int64_t& t : Transitions) {
    t = width == 8 ? Be64(p) : static_cast<int32_t>(Be32(p));
    p += width;
  }
  if (!std::is_sorted(Transitions.begin(), Transitions.end())) return false;
  TypeOf.assign(p, p + counts.Transitions);
  p += counts.Transitions;
  for (uint8_t type : TypeOf)
    if (type >= counts.Types) return false;
  Types.resize(counts.Types);
  for (Type& type : Types) {
    type.Offset = static_cast<int32_t>(Be32(p));
    if (p[4] > 1 || p[5] > counts.Chars) return false;
    type.Daylight = p[4] == 1;
    p += 6;
  }
  p += counts.Chars;  // the names: not shown
  Leaps.resize(counts.Leaps);
  for (Leap& leap : Leaps) {
    leap.At = width == 8 ? Be64(p) : static_cast<int32_t>(Be32(p));
    leap.Correction = static_cast<int32_t>(Be32(p + width));
    p += width + 4;
  }
  for (uint64_t i = 0; i < counts.StandardIndicators; ++i) Types[i].StandardTime = *p++ != 0;
  for (uint64_t i = 0; i < counts.UtcIndicators; ++i) Types[i].UtcTime = *p++ != 0;
  HasFooter = false;
  if (width == 8 && *p == '\n') {
    // The string ends at its first NUL, and the line's last byte is never part of it.
    const auto* text = reinterpret_cast<const char*>(p + 1);
    const std::string tz(text, strnlen(text, footer - 2));
    if (!tz.empty()) {
      HasFooter = true;
      if (!ParseRules(tz.c_str(), nullptr, {}, true)) return false;
    }
  }
  FromFile = true;
  return true;
}

std::vector<int64_t> LocalZone::FileMoments() const {
  std::vector<int64_t> moments = Transitions;
  for (const Leap& leap : Leaps) moments.push_back(leap.At);
  return moments;
}

bool LocalZone::Local(int64_t utc, int64_t offset, int leapSeconds, bool daylight,
                      tm& local) const {
  int64_t days = utc / SecondsPerDay;
  int64_t rest = utc % SecondsPerDay + offset;
  days += rest / SecondsPerDay;
  rest %= SecondsPerDay;
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  if (date.Year - 1900 < INT_MIN || date.Year - 1900 > INT_MAX) return false;
  local.tm_year = static_cast<int>(date.Year - 1900);
  local.tm_mon = static_cast<int>(date.Month) - 1;
  local.tm_mday = static_cast<int>(date.Day);
  local.tm_hour = static_cast<int>(rest / 3600);
  local.tm_min = static_cast<int>(rest / 60 % 60);
  local.tm_sec = static_cast<int>(rest % 60) + leapSeconds;
  int64_t weekday = (4 + days) % 7;  // 1970-01-01 was a Thursday
  local.tm_wday = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
  local.tm_yday = static_cast<int>(days - DaysFromCivil(date.Year, 1, 1));
  local.tm_isdst = daylight ? 1 : 0;
  local.tm_gmtoff = offset;
  local.tm_zone = "";
  return true;
}

[[gnu::hot]] bool LocalZone::Convert(int64_t utc, tm& local) const {
  int64_t offset = 0;
  bool daylight = false;
  int64_t year = 0;
  auto byRules = [&] {
    daylight = InDaylight(Posix, utc, year);
    offset = (daylight ? Posix.Daylight : Posix.Standard).Offset;
  };
  if (!FromFile) {
    if (!UtcYear(utc, year)) return false;
    byRules();
    return Local(utc, offset, 0, daylight, local);
  }
  const Type* type = nullptr;
  if (Transitions.empty() || utc < Transitions.front()) {
    // Before the first transition: the first standard-time type (the first type if none is).
    const auto standard =
        std::find_if(Types.begin(), Types.end(), [](const Type& t) { return !t.Daylight; });
    type = standard != Types.end() ? &*standard : &Types.front();
  } else if (utc >= Transitions.back() && HasFooter && UtcYear(utc, year)) {
    byRules();
  } else {
    const auto next = std::upper_bound(Transitions.begin(), Transitions.end(), utc);
    type = &Types[TypeOf[static_cast<size_t>(next - Transitions.begin()) - 1]];
  }
  if (type != nullptr) {
    offset = type->Offset;
    daylight = type->Daylight;
  }
  // The leap seconds up to the instant; inside an inserted one the minute has a 60th second.
  int64_t correction = 0;
  int hit = 0;
  size_t i = Leaps.size();
  while (i > 0 && utc < Leaps[i - 1].At) --i;
  if (i > 0) {
    --i;
    correction = Leaps[i].Correction;
    if (utc == Leaps[i].At && ((i == 0 && Leaps[i].Correction > 0) ||
                               (i > 0 && Leaps[i].Correction > Leaps[i - 1].Correction))) {
      hit = 1;
      while (i > 0 && Leaps[i].At == Leaps[i - 1].At + 1 &&
             Leaps[i].Correction == Leaps[i - 1].Correction + 1) {
        ++hit;
        --i;
      }
    }
  }
  // The shown time counts the leap seconds out; the offset reported is the zone's own.
  if (!Local(utc, offset - correction, hit, daylight, local)) return false;
  local.tm_gmtoff = offset;
  return true;
}

}  // namespace quorvale
