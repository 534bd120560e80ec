// The program's own local-time conversion against the C library's (localtime_r), which decides
// the zone from TZ the same way: every zone file of the system, TZ strings, damaged files.
#include "host/LocalZone.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "host/Files.h"

namespace quorvale {
namespace {

constexpr int64_t Day = 86400;
constexpr int64_t Year = 31'556'952;  // a Gregorian year's mean length

// What the program takes from a conversion; nothing where the year does not fit.
struct Fields {
  int Year, Mon, Mday, Hour, Min, Sec, Wday, Yday, Isdst;
  long Gmtoff;
  bool operator==(const Fields&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Fields& f) {
  return out << f.Year + 1900 << '-' << f.Mon + 1 << '-' << f.Mday << ' ' << f.Hour << ':' << f.Min
             << ':' << f.Sec << " wday " << f.Wday << " yday " << f.Yday << " dst " << f.Isdst
             << " off " << f.Gmtoff;
}
Fields Of(const tm& t) {
  return {t.tm_year, t.tm_mon,  t.tm_mday, t.tm_hour,  t.tm_min,
          t.tm_sec,  t.tm_wday, t.tm_yday, t.tm_isdst, t.tm_gmtoff};
}
std::optional<Fields> Library(int64_t at) {
  const auto t = static_cast<time_t>(at);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return Of(local);
}
std::optional<Fields> Own(const LocalZone& zone, int64_t at) {
  tm local{};
  if (!zone.Convert(at, local)) return std::nullopt;
  return Of(local);
}
const Fields Utc2024{124, 6, 1, 12, 0, 0, 1, 182, 0, 0};  // 2024-07-01 12:00 UTC, in UTC

// TZ for the library as long as it lives.
class LibraryZone {
 public:
  explicit LibraryZone(const char* tz) {
    if (const char* old = getenv("TZ")) Saved = old;
    Set(tz);
  }
  ~LibraryZone() { Set(Saved ? Saved->c_str() : nullptr); }
  LibraryZone(const LibraryZone&) = delete;
  LibraryZone& operator=(const LibraryZone&) = delete;
  static void Set(const char* tz) {
    if (tz != nullptr)
      setenv("TZ", tz, 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> Saved;
};

LocalZone OwnZone(const char* tz) {
  PosixFiles files;
  ZoneSource source;
  source.Tz = tz;
  return LocalZone::Load(files, source);
}

// The library and the program at each moment, in the TZ the library has now; the first few
// differences reported, and their count returned.
int Compare(const LocalZone& zone, const std::vector<int64_t>& moments, const std::string& what,
            int report = 3) {
  int differ = 0;
  for (int64_t at : moments) {
    const std::optional<Fields> expected = Library(at);
    const std::optional<Fields> got = Own(zone, at);
    if (expected == got) continue;
    if (differ++ < report) {
      ADD_FAILURE() << what << " at " << at << ": library "
                    << (expected ? ::testing::PrintToString(*expected) : "none") << ", own "
                    << (got ? ::testing::PrintToString(*got) : "none");
    }
  }
  return differ;
}

// Moments spread over 1800-2200 (a fixed sequence), a few far ones, the ends of the range.
std::vector<int64_t> SpreadMoments(int count) {
  std::vector<int64_t> moments;
  uint64_t state = 12345;
  const int64_t from = UtcSeconds(-100, 0, 1), to = UtcSeconds(300, 0, 1);
  for (int i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    moments.push_back(from +
                      static_cast<int64_t>((state >> 11) % static_cast<uint64_t>(to - from)));
  }
  for (int64_t far :
       {UtcSeconds(1 - 1900, 0, 1) - 1, UtcSeconds(1 - 1900, 5, 15, 3),
        UtcSeconds(10000 - 1900, 0, 1), UtcSeconds(10000 - 1900, 6, 1, 23, 59, 59), int64_t{0},
        int64_t{-1}, int64_t{INT32_MIN}, int64_t{INT32_MAX}, int64_t{INT32_MAX} + 1,
        int64_t{100'000'000'000'000'000}, int64_t{-100'000'000'000'000'000}})
    moments.push_back(far);
  return moments;
}

bool IsZoneFile(const std::filesystem::path& path) {
  char magic[4] = {};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t read = std::fread(magic, 1, 4, file);
  std::fclose(file);
  return read == 4 && std::memcmp(magic, "TZif", 4) == 0;
}

TEST(CivilDays, RoundTripFarFromTodayAndMatchTheCalendar) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(DaysFromCivil(1, 1, 1), -719162);
  EXPECT_EQ(DaysFromCivil(1600, 2, 29) + 1, DaysFromCivil(1600, 3, 1));  // leap every 400
  EXPECT_EQ(DaysFromCivil(1900, 2, 28) + 1, DaysFromCivil(1900, 3, 1));  // none every 100
  for (int64_t days = -800'000'000; days <= 800'000'000; days += 999'983) {
    const CivilDate date = CivilFromDays(days);
    EXPECT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), days) << days;
  }
  EXPECT_EQ(UtcSeconds(124, 6, 1, 12), 1'719'835'200);
}

// Every zone file, at each of its transitions and leap seconds (a second before, at, after),
// and at moments over four centuries and far beyond.
TEST(LocalZone, EveryZoneFileConvertsAsTheLibraryDoes) {
  const std::filesystem::path root = ZoneDirectory;
  if (!std::filesystem::exists(root / "Europe/Berlin")) GTEST_SKIP() << "no zone files (tzdata)";
  const std::vector<int64_t> spread = SpreadMoments(300);
  int files = 0, differ = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // A link names a file that is compared under its own name.
    if (!entry.is_regular_file() || entry.is_symlink() || !IsZoneFile(entry.path())) continue;
    const std::string name = entry.path().lexically_relative(root).string();
    LibraryZone library(name.c_str());
    const LocalZone zone = OwnZone(name.c_str());
    std::vector<int64_t> moments = spread;
    for (int64_t at : zone.FileMoments())
      for (int64_t step : {-1, 0, 1}) moments.push_back(at + step);
    differ += Compare(zone, moments, name, differ < 20 ? 3 : 0);
    ++files;
  }
  EXPECT_GT(files, 300);
  EXPECT_EQ(differ, 0);
}

// TZ strings: offsets, names in angle brackets, the three forms of a rule, negative times and
// times past midnight, periods over the year's end, the default rule, what does not parse.
TEST(LocalZone, TzStringsConvertAsTheLibraryDoes) {
  const char* const strings[] = {
      "UTC0",
      "QST5",
      "<+0530>-5:30",
      "<-03>3",
      "QRV-5:30:15",
      "QST5QDT,M3.2.0,M11.1.0",
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "AEST-10AEDT,M10.1.0,M4.1.0/3",          // the period runs over the year's end
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // half an hour of saving
      "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",       // a rule time before midnight
      "<+02>-2<+03>,M3.4.4/26,M10.5.5/25",     // and past it
      "QST3QDT,J60/2,J300/2",
      "QST3QDT,59/2,299/2",
      "QST-3QDT,J1/0,J365/25",
      "QST-3QDT,0/0,365/25",
      "QST5QDT4,M3.2.0/2:30:15,M11.1.0/1:59:59",
      "QST5QDT,M3.2.0/-167,M11.1.0/167",
      "QST5QDT3:30,M4.5.6,M9.5.6",
      "QST5QDT4,M3.2.0",  // one rule: the other is the default
      ":QST-2",
      " QST5",
      "QST 5",
      "QST5 ",
      "QST5x",  // no daylight name: an odd half-parsed zone
      "QST5QDT,M3.0.0,M11.1.0",
      "QST5QDT,M3.2.7,M11.1.0",
      "QST5QDT,J0,J20",
      "QST5QDT,366,20",
      "QST5QDT,M3.2.0/",
      "QST5QDT,M3.2.0/x,M11.1.0",
      "QST+25QDT-25,M3.2.0,M11.1.0",
      "QST-+5",
      "QST99999",
      "QST5QDT65537,M3.2.0,M11.1.0",
      "QST",
      "QS5",
      "<QS>5",
      "<Q+0>5<+-9>,M3.2.0,M11.1.0",
      "5",
      "",
      ":",
  };
  std::vector<int64_t> moments = SpreadMoments(200);
  // Every three hours in some years, and the second of each change found between them.
  for (int year : {1900, 1969, 1970, 1971, 2000, 2024, 2025, 2037, 2100}) {
    const int64_t start = UtcSeconds(year - 1900, 0, 1) - Day;
    for (int64_t at = start; at < start + Year + 2 * Day; at += 3 * 3600) moments.push_back(at);
  }
  for (const char* tz : strings) {
    SCOPED_TRACE(tz);
    LibraryZone library(tz);
    const LocalZone zone = OwnZone(tz);
    std::vector<int64_t> around = moments;
    for (size_t i = 1; i < moments.size(); ++i) {
      int64_t low = moments[i - 1], high = moments[i];
      if (high <= low || high - low > 3 * 3600 || Library(low) == Library(high)) continue;
      const std::optional<Fields> before = Library(low);
      while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        const std::optional<Fields> mid = Library(middle);
        const bool same =
            mid && before && mid->Isdst == before->Isdst && mid->Gmtoff == before->Gmtoff;
        (same ? low : high) = middle;
      }
      for (int64_t step : {-1, 0, 1}) around.push_back(high + step);
    }
    EXPECT_EQ(Compare(zone, around, tz), 0);
  }
}

// A TZ string whose daylight saving has no rule takes the default rule file's transitions at
// the same local times, in its own offsets, and past the file's last one the file's rules, with
// those offsets too. (The library moves the changes to daylight saving by the difference the
// wrong way, those back by the whole daylight offset, and keeps the file's offsets at the end.)
TEST(LocalZone, TheDefaultRuleFileAtTheStringsOwnOffsets) {
  if (!IsZoneFile(std::string(ZoneDirectory) + "/posixrules")) GTEST_SKIP() << "no posixrules";
  PosixFiles files;
  const char* rules = "/usr/share/zoneinfo/America/New_York";
  ZoneSource source;
  source.Tz = "QST3QDT";
  // A directory with its own default rule file: the system's is New York's on most systems.
  TempDir dir;
  WriteBytes(dir.Path() + "/posixrules", ReadBytes(rules));
  source.TzDir = dir.Path().c_str();
  const LocalZone zone = LocalZone::Load(files, source);
  struct Moment {
    int64_t At;
    long Offset;
  };
  const Moment moments[] = {
      {UtcSeconds(124, 2, 10, 5) - 1, -3 * 3600},  // 2024-03-10 02:00 QST
      {UtcSeconds(124, 2, 10, 5), -2 * 3600},
      {UtcSeconds(124, 10, 3, 4) - 1, -2 * 3600},  // 2024-11-03 02:00 QDT
      {UtcSeconds(124, 10, 3, 4), -3 * 3600},
      {UtcSeconds(-80, 0, 1), -3 * 3600},          // before the first transition
      {UtcSeconds(150, 2, 13, 5) - 1, -3 * 3600},  // 2050, by the file's rules
      {UtcSeconds(150, 2, 13, 5), -2 * 3600},
      {UtcSeconds(150, 10, 6, 4) - 1, -2 * 3600},
      {UtcSeconds(150, 10, 6, 4), -3 * 3600},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.At);
    tm local{};
    ASSERT_TRUE(zone.Convert(m.At, local));
    EXPECT_EQ(local.tm_gmtoff, m.Offset);
    EXPECT_EQ(local.tm_isdst, m.Offset == -2 * 3600 ? 1 : 0);
  }
  // Without a default rule file: the US rules of 2007, at 2:00.
  source.TzDir = "/nonexistent";
  tm local{};
  ASSERT_TRUE(LocalZone::Load(files, source).Convert(UtcSeconds(124, 2, 10, 5), local));
  EXPECT_EQ(local.tm_gmtoff, -2 * 3600);
  ASSERT_TRUE(LocalZone::Load(files, source).Convert(UtcSeconds(124, 2, 10, 5) - 1, local));
  EXPECT_EQ(local.tm_gmtoff, -3 * 3600);
}

// TZ not set: the default zone file (a stand-in here), UTC where it is missing or no regular
// file; a FIFO there is never waited on.
TEST(LocalZone, WithoutTzTheDefaultFileOrUtc) {
  TempDir dir;
  const std::string standIn = dir.Path() + "/localtime";
  ZoneSource source;
  source.DefaultFile = standIn;
  PosixFiles files;
  const int64_t summer = UtcSeconds(124, 6, 1, 12);
  EXPECT_EQ(Own(LocalZone::Load(files, source), summer), Utc2024);
  WriteBytes(standIn, ReadBytes(std::string(ZoneDirectory) + "/Europe/Berlin"));
  const std::optional<Fields> berlin = Own(LocalZone::Load(files, source), summer);
  ASSERT_TRUE(berlin);
  EXPECT_EQ(berlin->Gmtoff, 7200);
  EXPECT_EQ(berlin->Hour, 14);
  std::filesystem::remove(standIn);
  ASSERT_EQ(mkfifo(standIn.c_str(), 0600), 0);
  EXPECT_EQ(Own(LocalZone::Load(files, source), summer), Utc2024);
  std::filesystem::remove(standIn);
  std::filesystem::create_directory(standIn);
  EXPECT_EQ(Own(LocalZone::Load(files, source), summer), Utc2024);
}

// TZDIR names the zone files' directory; with raised rights no file outside it is read (the
// name is then taken as a TZ string, which these are not: UTC).
TEST(LocalZone, ZoneDirectoryAndRaisedRights) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() + "/Q");
  WriteBytes(dir.Path() + "/Q/Zone", ReadBytes(std::string(ZoneDirectory) + "/Asia/Kolkata"));
  PosixFiles files;
  const int64_t summer = UtcSeconds(124, 6, 1, 12);
  auto offset = [&](const char* tz, const char* tzdir, bool secure) {
    ZoneSource source;
    source.Tz = tz;
    source.TzDir = tzdir;
    source.Secure = secure;
    return Own(LocalZone::Load(files, source), summer)->Gmtoff;
  };
  const std::string absolute = dir.Path() + "/Q/Zone";
  EXPECT_EQ(offset("Q/Zone", dir.Path().c_str(), false), 19800);
  EXPECT_EQ(offset("Q/Zone", "", false), 0);  // an empty TZDIR: the system's directory
  EXPECT_EQ(offset(absolute.c_str(), nullptr, false), 19800);
  EXPECT_EQ(offset(absolute.c_str(), nullptr, true), 0);
  EXPECT_EQ(offset("Europe/../Asia/Kolkata", nullptr, false), 19800);
  EXPECT_EQ(offset("Europe/../Asia/Kolkata", nullptr, true), 0);
  EXPECT_EQ(offset("/usr/share/zoneinfo/Asia/Kolkata", nullptr, true), 19800);
  EXPECT_EQ(offset("Asia/Kolkata", nullptr, true), 19800);
}

// A zone file written to a fresh name (the library reads a name it has read before only when
// the file changed, by its time stamp) and compared at moments over its range.
class DamagedFiles : public ::testing::Test {
 protected:
  std::vector<int64_t> Moments = {UtcSeconds(-100, 0, 1),        UtcSeconds(0, 0, 1),
                                  UtcSeconds(124, 0, 15),        UtcSeconds(124, 6, 1),
                                  UtcSeconds(124, 2, 31, 1) - 1, UtcSeconds(124, 2, 31, 1),
                                  UtcSeconds(160, 6, 1),         UtcSeconds(160, 0, 1)};
  TempDir Dir;
  int Next = 0;
  std::string Write(const std::vector<uint8_t>& bytes) {
    const std::string path = Dir.Path() + "/z" + std::to_string(Next++);
    WriteBytes(path, bytes);
    return path;
  }
  // The library's answers in a child process: it trips over some broken files (an assertion).
  static std::optional<std::vector<std::optional<Fields>>> InChild(
      const std::string& tz, const std::vector<int64_t>& moments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      LibraryZone::Set(tz.c_str());
      for (int64_t at : moments) {
        std::optional<Fields> f = Library(at);
        const char ok = f ? 1 : 0;
        Fields none{};
        if (write(pipeEnds[1], &ok, 1) != 1 ||
            write(pipeEnds[1], f ? &*f : &none, sizeof(Fields)) != sizeof(Fields))
          _exit(2);
      }
      _exit(0);
    }
    close(pipeEnds[1]);
    std::vector<std::optional<Fields>> answers;
    char ok = 0;
    Fields f{};
    while (read(pipeEnds[0], &ok, 1) == 1 && read(pipeEnds[0], &f, sizeof f) == sizeof f)
      answers.emplace_back(ok ? std::optional<Fields>(f) : std::nullopt);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answers;
  }
};

std::vector<uint8_t> Berlin() { return ReadBytes(std::string(ZoneDirectory) + "/Europe/Berlin"); }

// The 32-bit block alone, as a version 1 file.
std::vector<uint8_t> VersionOne(std::vector<uint8_t> bytes) {
  auto count = [&](int i) {
    const uint8_t* p = bytes.data() + 20 + 4 * i;
    return static_cast<size_t>(p[0]) << 24 | static_cast<size_t>(p[1]) << 16 |
           static_cast<size_t>(p[2]) << 8 | p[3];
  };
  const size_t size =
      44 + count(3) * 5 + count(4) * 6 + count(5) + count(2) * 8 + count(1) + count(0);
  bytes.resize(size);
  bytes[4] = 0;
  return bytes;
}

// Every length of a file cut short: the library refuses most, and takes a cut TZ string as it
// stands; the program gives the same, or UTC where it refuses one the library takes (a TZ
// string cut before its rules: the library then reads the default rule file in its place).
TEST_F(DamagedFiles, EveryTruncationAsTheLibrary) {
  for (const std::vector<uint8_t>& whole : {Berlin(), VersionOne(Berlin())}) {
    int differ = 0;
    for (size_t length = 0; length <= whole.size(); ++length) {
      const std::string path =
          Write(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
      LibraryZone library(path.c_str());
      const LocalZone zone = OwnZone(path.c_str());
      for (int64_t at : Moments) {
        const std::optional<Fields> own = Own(zone, at);
        if (own == Library(at) || (own && own->Gmtoff == 0 && own->Isdst == 0)) continue;
        if (differ++ < 5)
          ADD_FAILURE() << "cut to " << length << " at " << at << ": library "
                        << ::testing::PrintToString(Library(at)) << ", own "
                        << ::testing::PrintToString(own);
      }
    }
    EXPECT_EQ(differ, 0);
  }
}

// Counts and entries made wrong: the library's answer, or UTC where the program refuses a file
// the library takes (transitions out of order) or trips over (no types).
TEST_F(DamagedFiles, CorruptedCountsAsTheLibraryOrUtc) {
  const std::vector<uint8_t> whole = Berlin();
  std::vector<std::vector<uint8_t>> damaged;
  const size_t second = VersionOne(whole).size();  // the 64-bit block's header
  for (size_t header : {size_t{0}, second})
    for (size_t field = 0; field < 6; ++field)
      for (uint32_t value : {0U, 1U, 2U, 7U, 0x7fffffffU, 0x80000000U, 0xffffffffU}) {
        std::vector<uint8_t> bytes = whole;
        for (size_t i = 0; i < 4; ++i)
          bytes[header + 20 + 4 * field + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        damaged.push_back(bytes);
      }
  auto at = [&](size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = whole;
    bytes[offset] = value;
    damaged.push_back(bytes);
  };
  const size_t transitions = second + 44;
  const size_t count = static_cast<size_t>(whole[second + 32]) << 24 |
                       static_cast<size_t>(whole[second + 33]) << 16 |
                       static_cast<size_t>(whole[second + 34]) << 8 | whole[second + 35];
  at(transitions, 0x7f);  // the first transition after all the others
  at(transitions + 8 * 5, 0x80);
  at(transitions + 8 * count + 3, 200);   // a type index out of range
  at(transitions + 9 * count + 4, 2);     // a type neither standard nor daylight
  at(transitions + 9 * count + 5, 0xff);  // a name outside the names
  for (size_t i = whole.size() - 30; i < whole.size(); ++i) at(i, 0);  // the TZ string
  at(whole.size() - 2, 'x');
  std::vector<uint8_t> empty(44, 0);  // a header alone, of a zone without a single type
  std::memcpy(empty.data(), "TZif", 4);
  damaged.push_back(empty);
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string path = Write(damaged[i]);
    const LocalZone zone = OwnZone(path.c_str());
    const auto library = InChild(path, Moments);
    for (size_t m = 0; m < Moments.size(); ++m) {
      const std::optional<Fields> own = Own(zone, Moments[m]);
      ASSERT_TRUE(own);
      const bool utc = own->Gmtoff == 0 && own->Isdst == 0;
      if (!library) {
        EXPECT_TRUE(utc) << "the library failed; the program must refuse the file";
      } else if ((*library)[m] != own) {
        EXPECT_TRUE(utc) << "library " << ::testing::PrintToString((*library)[m]) << ", own "
                         << *own;
      }
    }
  }
}

}  // namespace
}  // namespace quorvale
