// Kept apart: the terminfo header defines many lower-case macros.
#include <term.h>

#include "platform/Tty.h"

namespace quorvale {

TerminalCaps QueryTerminfo(const char* term, int fd) {
  TerminalCaps caps;
  int error = 0;
  // With a non-null error pointer, setupterm reports an unknown type through its return value
  // instead of printing a message and ending the program.
  if (setupterm(term, fd, &error) != 0) return caps;
  caps.Known = true;
  // tigetstr gives null for an absent string and -1 cast to a pointer for a name that is no string
  // capability; both become null here.
  auto text = [](const char* name) -> const char* {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
  };
  caps.CanAddress = text("cup") != nullptr;
  caps.Colors = tigetnum("colors");
  if (const char* on = text("smkx"), *off = text("rmkx"); on && off) {
    caps.KeypadOn = on;
    caps.KeypadOff = off;
  }
  // clang-format off
  static constexpr std::pair<const char*, uint8_t> KeyNames[] = {
      {"kf1", 59},    {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},
      {"kf6", 64},    {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68},
      {"kf11", 133},  {"kf12", 134}, {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75},
      {"kcuf1", 77},  {"khome", 71}, {"kend", 79},  {"kpp", 73},   {"knp", 81},
      {"kich1", 82},  {"kdch1", 83},
  };
  // clang-format on
  for (auto [name, scan] : KeyNames)
    if (const char* value = text(name); value && *value) caps.Keys.emplace_back(value, scan);
  // Comes last because tigetstr's pointers belong to this entry; the key strings are already
  // copied into caps.Keys.
  del_curterm(cur_term);
  return caps;
}

}  // namespace quorvale
