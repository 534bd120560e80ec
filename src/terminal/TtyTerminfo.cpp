#include "terminal/TtyTerminfo.h"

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

}  // namespace quorvale

// Kept apart: the terminfo header defines many lower-case macros.
#include <term.h>

namespace quorvale {

TerminalCaps QueryTerminfo(const char* term, int fd) {
  TerminalCaps caps;
  int error = 0;
  if (setupterm(term, fd, &error) != 0) return caps;
  caps.Known = true;
  auto text = [](const char* name) -> const char* {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
  };
  caps.CanAddress = text("cup") != nullptr;
  caps.AlternateScreen = text("smcup") != nullptr && text("rmcup") != nullptr;
  caps.Colors = tigetnum("colors");
  // Only the standard form is used: the glyph, then CSI with the count of copies after it.
  if (const char* rep = text("rep"))
    caps.CanRepeat = std::string_view(rep) == "%p1%c\x1b[%p2%{1}%-%db";
  // RGB is a flag in most entries that have it, a number in some.
  caps.DirectColor = tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0;
  if (const char* on = text("smkx"), *off = text("rmkx"); on && off) {
    caps.KeypadOn = WithoutPadding(on);
    caps.KeypadOff = WithoutPadding(off);
  }
  if (const char* chars = text("acsc"), *on = text("smacs"), *off = text("rmacs");
      chars && on && off) {
    caps.AlternateChars = chars;
    caps.AlternateOn = WithoutPadding(on);
    caps.AlternateOff = WithoutPadding(off);
    if (const char* enable = text("enacs")) caps.AlternateEnable = WithoutPadding(enable);
  }
  // clang-format off
  static constexpr std::pair<const char*, uint8_t> KeyNames[] = {
      {"kf1", ScanF1},       {"kf2", ScanF2},     {"kf3", ScanF3},      {"kf4", ScanF4},
      {"kf5", ScanF5},       {"kf6", ScanF6},     {"kf7", ScanF7},      {"kf8", ScanF8},
      {"kf9", ScanF9},       {"kf10", ScanF10},   {"kf11", ScanF11},    {"kf12", ScanF12},
      {"kcuu1", ScanUp},     {"kcud1", ScanDown}, {"kcub1", ScanLeft},  {"kcuf1", ScanRight},
      {"khome", ScanHome},   {"kend", ScanEnd},   {"kpp", ScanPageUp},  {"knp", ScanPageDown},
      {"kich1", ScanInsert}, {"kdch1", ScanDelete},
  };
  // clang-format on

  for (auto [name, scan] : KeyNames)
    if (const char* value = text(name); value && *value) caps.Keys.emplace_back(value, scan);
  del_curterm(cur_term);
  return caps;
}

}  // namespace quorvale
