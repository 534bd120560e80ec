// A compiled terminfo entry, read in place: the capabilities the terminal host asks for, from
// either of the two compiled formats (16-bit or 32-bit numbers), with their user-defined part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvale {

// The string capabilities asked for, in the order of TerminfoStringNames.
// clang-format off
enum class TerminfoString : uint8_t {
  Cup, Smcup, Rmcup, Rep, Smkx, Rmkx, Acsc, Smacs, Rmacs, Enacs,
  Kf1, Kf2, Kf3, Kf4, Kf5, Kf6, Kf7, Kf8, Kf9, Kf10, Kf11, Kf12,
  Kcuu1, Kcud1, Kcub1, Kcuf1, Khome, Kend, Kpp, Knp, Kich1, Kdch1,
  Count
};
// clang-format on

inline constexpr std::size_t TerminfoStringCount = static_cast<std::size_t>(TerminfoString::Count);

// Their terminfo names, as a terminfo source or tigetstr names them.
inline constexpr std::array<std::string_view, TerminfoStringCount> TerminfoStringNames = {
    "cup",   "smcup", "rmcup", "rep",   "smkx",  "rmkx", "acsc", "smacs", "rmacs", "enacs", "kf1",
    "kf2",   "kf3",   "kf4",   "kf5",   "kf6",   "kf7",  "kf8",  "kf9",   "kf10",  "kf11",  "kf12",
    "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend", "kpp",  "knp",   "kich1", "kdch1",
};

// Entries are at most this large; a larger file is not an entry.
inline constexpr std::size_t TerminfoMaxFileSize = 32768;

// What an entry says. Strings point into the file's bytes (NUL-terminated there): nullptr where
// the capability is absent, cancelled or broken. Numbers are -1 where absent or cancelled.
struct TerminfoEntry {
  bool Valid = false;     // a whole entry: header, names, booleans, numbers and strings in the file
  bool Generic = false;   // gn: a generic type (a "dumb" or "network"), no real terminal
  bool HardCopy = false;  // hc: a printing terminal
  std::array<const char*, TerminfoStringCount> Strings{};
  int Colors = -1;
  // The user-defined capabilities of interest; RGB is a flag, a number or a string by entry.
  bool RgbFlag = false;
  int RgbNumber = -1;
  const char* RgbString = nullptr;
  bool TcFlag = false;

  const char* String(TerminfoString which) const {
    return Strings[static_cast<std::size_t>(which)];
  }
};

// The entry in a compiled file's bytes; Valid is false for a file of neither format, or one whose
// counts or sizes do not fit in it. A broken user-defined part leaves its capabilities absent.
TerminfoEntry ParseTerminfo(const uint8_t* data, std::size_t size);

}  // namespace quorvale
