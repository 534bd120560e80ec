// The terminal's codeset where the locale names one other than UTF-8 (ISO-8859-x, KOI8-R, a
// Windows code page): which one it is, how the screen's glyphs are written in it and how typed
// bytes are read in it. The tables are made once, when the terminal is taken over.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/Presenter.h"

namespace quorvale {

// The codeset of a locale's characters as the C library names it ("ISO-8859-1", "KOI8-R"),
// for the locale of that name ("" for the environment's: LC_ALL, LC_CTYPE, LANG). Empty where
// the terminal is written in UTF-8: a UTF-8 locale, the C and POSIX locales (as nearly every
// terminal today is UTF-8), and a locale that is not installed.
std::string CodesetOfLocale(const char* name);

// What terminfo says of a terminal's alternate character set: acsc (pairs of the VT100 line
// character and the terminal's own), smacs, rmacs.
struct AlternateCharset {
  std::string Chars, On, Off;
};

// The glyph table of a codeset: each glyph as the codeset's byte where it has the character;
// else the lines, shades and blocks (and the few symbols acsc names) through the alternate
// character set where the terminal has it; else an ASCII look-alike (+ - | for lines, # for
// blocks, the letter without its accent). No byte 00h-1Fh or 7Fh-9Fh is ever written.
GlyphTable CodesetGlyphs(const std::string& codeset, const AlternateCharset& alternate);

// The PC code of each typed byte 80h-FFh in a codeset, 0 where there is none: A0h-FFh as the
// codeset's character where code page 437 has it. 80h-9Fh are the C1 controls.
std::array<uint8_t, 128> CodesetKeys(const std::string& codeset);

// Whether a terminfo string can be sent in such a codeset: no 8-bit control byte in it.
bool SevenBitString(std::string_view capability);

}  // namespace quorvale
