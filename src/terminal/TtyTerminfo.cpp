#include "terminal/TtyTerminfo.h"

#include <linux/limits.h>
#include <sys/auxv.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Files.h"
#include "pc/PcKeys.h"

namespace quorvale {

std::string WithoutPadding(std::string_view capability) {
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability.substr(i, 2) == "$<") {
      // Digits with an optional decimal part, then the flags * and /, then '>'.
      std::size_t at = i + 2, digits = 0;
      auto isDigit = [&](std::size_t k) {
        return k < capability.size() && capability[k] >= '0' && capability[k] <= '9';
      };
      for (; isDigit(at); ++at) ++digits;
      if (at < capability.size() && capability[at] == '.')
        for (++at; isDigit(at); ++at) ++digits;
      while (at < capability.size() && (capability[at] == '*' || capability[at] == '/')) ++at;
      if (digits > 0 && at < capability.size() && capability[at] == '>') {
        i = at;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

namespace {

constexpr std::string_view DefaultDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                                   "/usr/share/terminfo"};

// A name the database may hold: never one that would leave the directories as a path.
bool ValidTypeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= TerminfoMaxName &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Calls tryDirectory with each directory of the search in turn until it returns true.
template <typename Try>
bool ForEachDirectory(const TerminfoPlaces& places, Try&& tryDirectory) {
  auto defaults = [&] {
    for (std::string_view dir : DefaultDirectories)
      if (tryDirectory(dir)) return true;
    return false;
  };
  // With raised rights, nothing the caller's environment names.
  if (!places.Secure) {
    if (places.Terminfo && *places.Terminfo && tryDirectory(places.Terminfo)) return true;
    if (places.Home && *places.Home) {
      const std::string dir = std::string(places.Home) + "/.terminfo";
      if (dir.size() < PATH_MAX && tryDirectory(dir)) return true;
    }
    if (places.TerminfoDirs) {
      std::string_view list = places.TerminfoDirs;
      while (true) {
        const std::size_t colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        if (dir.empty() ? defaults() : tryDirectory(dir)) return true;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
      }
    }
  }
  return defaults();
}

// The whole file at path, if it is a regular file no larger than an entry can be; empty
// otherwise. The open never waits (a FIFO at the path is refused, not waited on).
std::vector<uint8_t> ReadEntryFile(const char* path) {
  PosixFiles files;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(files, path, bytes, TerminfoMaxFileSize)) bytes.clear();
  return bytes;
}

// What the program takes from an entry the library would set up (one it would refuse, a
// generic or a printing terminal, is unknown).
[[gnu::cold]] TerminalCaps CapsOf(const TerminfoEntry& entry) {
  TerminalCaps caps;
  if (!entry.Valid || entry.Generic || entry.HardCopy) return caps;
  caps.Known = true;
  auto text = [&](TerminfoString which) { return entry.String(which); };
  using enum TerminfoString;
  caps.CanAddress = text(Cup) != nullptr;
  caps.AlternateScreen = text(Smcup) != nullptr && text(Rmcup) != nullptr;
  caps.Colors = entry.Colors;
  // Only the standard form is used: the glyph, then CSI with the count of copies after it.
  if (const char* rep = text(Rep))
    caps.CanRepeat = std::string_view(rep) == "%p1%c\x1b[%p2%{1}%-%db";
  // RGB is a flag in most entries that have it, a number in some (a string in others: the
  // colours' bits, not that it has them).
  caps.DirectColor = entry.RgbFlag || entry.TcFlag || entry.RgbNumber > 0;
  if (const char* on = text(Smkx), *off = text(Rmkx); on && off) {
    caps.KeypadOn = WithoutPadding(on);
    caps.KeypadOff = WithoutPadding(off);
  }
  if (const char* chars = text(Acsc), *on = text(Smacs), *off = text(Rmacs); chars && on && off) {
    caps.AlternateChars = chars;
    caps.AlternateOn = WithoutPadding(on);
    caps.AlternateOff = WithoutPadding(off);
    if (const char* enable = text(Enacs)) caps.AlternateEnable = WithoutPadding(enable);
  }
  // clang-format off
  static constexpr std::pair<TerminfoString, uint8_t> KeyNames[] = {
      {Kf1, ScanF1},       {Kf2, ScanF2},     {Kf3, ScanF3},      {Kf4, ScanF4},
      {Kf5, ScanF5},       {Kf6, ScanF6},     {Kf7, ScanF7},      {Kf8, ScanF8},
      {Kf9, ScanF9},       {Kf10, ScanF10},   {Kf11, ScanF11},    {Kf12, ScanF12},
      {Kcuu1, ScanUp},     {Kcud1, ScanDown}, {Kcub1, ScanLeft},  {Kcuf1, ScanRight},
      {Khome, ScanHome},   {Kend, ScanEnd},   {Kpp, ScanPageUp},  {Knp, ScanPageDown},
      {Kich1, ScanInsert}, {Kdch1, ScanDelete},
  };
  // clang-format on
  caps.Keys.reserve(std::size(KeyNames));
  for (auto [which, scan] : KeyNames)
    if (const char* value = text(which); value && *value) caps.Keys.emplace_back(value, scan);
  return caps;
}

}  // namespace

TerminfoPlaces TerminfoPlacesOfEnvironment() {
  return {std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"),
          ::getauxval(AT_SECURE) != 0};
}

[[gnu::cold]] bool ReadTerminfoEntry(std::string_view name, const TerminfoPlaces& places,
                                     const std::function<void(const TerminfoEntry&)>& use) {
  if (!ValidTypeName(name)) return false;
  static constexpr char Hex[] = "0123456789abcdef";
  const auto first = static_cast<uint8_t>(name[0]);
  return ForEachDirectory(places, [&](std::string_view dir) {
    // dir/c/name, then dir/xx/name (the first character in hex). On the heap: two paths of
    // the longest length on the stack were a third of a running board's stack.
    if (dir.size() + 4 + name.size() >= PATH_MAX) return false;
    std::string path;
    for (const bool hex : {false, true}) {
      path.assign(dir);
      path += '/';
      if (hex) {
        path += Hex[first >> 4];
        path += Hex[first & 15];
      } else {
        path += name[0];
      }
      path += '/';
      path += name;
      const std::vector<uint8_t> data = ReadEntryFile(path.c_str());
      if (data.empty()) continue;
      // A file that is no entry is passed over, as if it were not there.
      const TerminfoEntry entry = ParseTerminfo(data.data(), data.size());
      if (!entry.Valid) continue;
      use(entry);
      return true;
    }
    return false;
  });
}

TerminalCaps QueryTerminfo(const char* term, const TerminfoPlaces& places) {
  TerminalCaps caps;
  if (term)
    ReadTerminfoEntry(term, places, [&](const TerminfoEntry& entry) { caps = CapsOf(entry); });
  return caps;
}

TerminalCaps QueryTerminfo(const char* term, int /*fd*/) {
  if (!term) term = std::getenv("TERM");
  return QueryTerminfo(term, TerminfoPlacesOfEnvironment());
}

}  // namespace quorvale
