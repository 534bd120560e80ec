// What terminfo says about a terminal type, asked only for capabilities: the compiled entry is
// found and read as the terminfo library would (TerminfoEntry.h reads its bytes).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/TerminalLine.h"
#include "terminal/TerminfoEntry.h"

namespace quorvale {

// A terminfo string without its padding ("$<5>", "$<10/>", "$<2.5*>"): delays for terminals
// that need them, which no terminal of today does and which would otherwise be sent as text.
std::string WithoutPadding(std::string_view capability);

// Where entries are looked for: $TERMINFO, then $HOME/.terminfo, then each directory of
// $TERMINFO_DIRS (an empty one stands for the system's), then the system's: /etc/terminfo,
// /lib/terminfo, /usr/share/terminfo. In each the file c/name (c the name's first character),
// else xx/name (xx that character in hex). With raised rights (Secure) only the system's.
struct TerminfoPlaces {
  const char* Terminfo = nullptr;      // $TERMINFO; nullptr where unset
  const char* Home = nullptr;          // $HOME
  const char* TerminfoDirs = nullptr;  // $TERMINFO_DIRS
  bool Secure = false;                 // the program runs with raised rights (AT_SECURE)
};
TerminfoPlaces TerminfoPlacesOfEnvironment();

// The longest type name looked for; an empty name, ".", ".." or one with a '/' is never one.
inline constexpr std::size_t TerminfoMaxName = 512;

// Finds the first whole entry of the type and hands it to use while its bytes are held; false
// when there is none.
bool ReadTerminfoEntry(std::string_view name, const TerminfoPlaces& places,
                       const std::function<void(const TerminfoEntry&)>& use);

// What the program takes from the type's entry; Known is false where there is none, or it is a
// generic or a printing terminal's (the terminfo library refuses to set those up). A null term
// is $TERM's.
TerminalCaps QueryTerminfo(const char* term, const TerminfoPlaces& places);
TerminalCaps QueryTerminfo(const char* term, int fd);

}  // namespace quorvale
