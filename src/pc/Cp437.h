// Code page 437: the character set of the PC text screen and of every text of the program.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace quorvale {

// The glyph of every byte as a Unicode code point. 00h is shown as a blank, FFh as a
// no-break space.
// clang-format off
inline constexpr std::array<char32_t, 256> Cp437Glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

namespace cp437_detail {
// The byte whose glyph c is, or -1. Code points below 80h are their own byte (control
// characters included); the glyphs of the control range and of 7Fh give their bytes too, so
// that the arrows and symbols can be written by glyph; a beta, often typed for the sharp s,
// gives the sharp s.
constexpr int ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int b = 0x80; b < 0x100; ++b)
    if (Cp437Glyphs[static_cast<std::size_t>(b)] == c) return b;
  for (int b = 1; b < 0x20; ++b)
    if (Cp437Glyphs[static_cast<std::size_t>(b)] == c) return b;
  if (c == 0x2302) return 0x7F;
  if (c == 0x03B2) return 0xE1;
  return -1;
}
}  // namespace cp437_detail

// The code page 437 byte of a typed or written character; where the code page has none, the
// fallback: a byte, or a function of the character (a look-alike, say).
constexpr uint8_t Cp437FromUnicode(char32_t c, uint8_t fallback) {
  const int b = cp437_detail::ByteOf(c);
  return b < 0 ? fallback : static_cast<uint8_t>(b);
}
template <std::invocable<char32_t> Fallback>
constexpr uint8_t Cp437FromUnicode(char32_t c, Fallback fallback) {
  const int b = cp437_detail::ByteOf(c);
  return b < 0 ? static_cast<uint8_t>(fallback(c)) : static_cast<uint8_t>(b);
}

// Decodes one UTF-8 sequence at s[i]; advances i. Returns 0xFFFD for a malformed sequence.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  return c;
}

// A UTF-8 text in code page 437, a byte for each character as Cp437FromUnicode gives it with
// the fallback (a malformed sequence is U+FFFD, which the code page lacks), written from out on.
template <class Out, std::invocable<char32_t> Fallback>
constexpr Out Cp437FromUtf8(std::string_view utf8, Out out, Fallback fallback) {
  for (std::size_t i = 0; i < utf8.size();)
    *out++ = static_cast<char>(Cp437FromUnicode(DecodeUtf8(utf8, i), fallback));
  return out;
}
inline std::string Cp437FromUtf8(std::string_view utf8, uint8_t fallback) {
  std::string out;
  out.reserve(utf8.size());
  Cp437FromUtf8(utf8, std::back_inserter(out), [fallback](char32_t) { return fallback; });
  return out;
}

// The UTF-8 form of a code point, handed to put a byte at a time: the program's one encoder.
template <class Put>
constexpr void EncodeUtf8(char32_t c, Put put) {
  if (c < 0x80) {
    put(static_cast<char>(c));
  } else if (c < 0x800) {
    put(static_cast<char>(0xC0 | (c >> 6)));
    put(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    put(static_cast<char>(0xE0 | (c >> 12)));
    put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    put(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    put(static_cast<char>(0xF0 | (c >> 18)));
    put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    put(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends the UTF-8 form of a code point.
inline void AppendUtf8(std::string& out, char32_t c) {
  EncodeUtf8(c, [&out](char b) { out += b; });
}

// Console text: printable bytes as their glyphs, line ends and tabs as they are.
inline std::string ConsoleUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    auto b = static_cast<unsigned char>(ch);
    if (b == '\n' || b == '\r' || b == '\t')
      out += ch;
    else if (b >= 0x20 && b < 0x7F)
      out += ch;
    else
      AppendUtf8(out, Cp437Glyphs[b]);
  }
  return out;
}

// A text as typed (UTF-8) shown safely: valid UTF-8 characters stay, control characters and
// stray bytes become code page 437 glyphs, so nothing reaches the terminal as a control code.
inline std::string VisibleUtf8(std::string_view typed) {
  std::string out;
  std::size_t i = 0;
  while (i < typed.size()) {
    std::size_t start = i;
    char32_t c = DecodeUtf8(typed, i);
    if (c == 0xFFFD && !(typed.substr(start, i - start) == "\xEF\xBF\xBD")) {
      i = start + 1;
      AppendUtf8(out, Cp437Glyphs[static_cast<unsigned char>(typed[start])]);
    } else if (c < 0x20 || c == 0x7F) {
      AppendUtf8(out, Cp437Glyphs[c]);
    } else if (c >= 0x80 && c < 0xA0) {
      AppendUtf8(out, 0xFFFD);  // C1 control codes are never written raw
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace quorvale
