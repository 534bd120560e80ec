#include "pc/Cp437.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvale {
namespace {

// Each caller's fallback byte for what the code page lacks: FEh (a typed text on a code page
// 437 console), 00h (a parameter, which then matches no switch), '?' (a path in a message).
TEST(Cp437FromUtf8, GivesTheFallbackForWhatTheCodePageLacks) {
  struct Case {
    std::string_view Utf8;
    std::string_view Fe, Zero, Question;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"Men\u00FC /T", "Men\x81 /T", "Men\x81 /T", "Men\x81 /T"},
      {"\u03B2\u00DF", "\xE1\xE1", "\xE1\xE1", "\xE1\xE1"},  // beta as the sharp s
      {"\u263A\u2302\t\x1B", "\x01\x7F\t\x1B", "\x01\x7F\t\x1B", "\x01\x7F\t\x1B"},
      {"\u20AC!", "\xFE!", "\0!"sv, "?!"},
      {"\U0001F600", "\xFE", "\0"sv, "?"},       // outside the basic plane
      {"a\xC3", "a\xFE", "a\0"sv, "a?"},         // cut short
      {"\x80\xBF", "\xFE\xFE", "\0\0"sv, "??"},  // stray bytes, one each
      {"\xEF\xBF\xBD", "\xFE", "\0"sv, "?"},     // U+FFFD itself
      {"\xE2\x82!", "\xFE!", "\0!"sv, "?!"},     // a continuation missing
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Utf8)));
    EXPECT_EQ(Cp437FromUtf8(c.Utf8, 0xFE), c.Fe);
    EXPECT_EQ(Cp437FromUtf8(c.Utf8, 0), c.Zero);
    EXPECT_EQ(Cp437FromUtf8(c.Utf8, '?'), c.Question);
  }
}

// A function as the fallback (a look-alike, say) is asked only for what the code page lacks.
TEST(Cp437FromUnicode, AsksAFallbackFunctionOnlyForWhatTheCodePageLacks) {
  std::u32string asked;
  const auto lookAlike = [&asked](char32_t c) -> uint8_t {
    asked += c;
    return c == U'\u201C' ? '"' : '?';
  };
  EXPECT_EQ(Cp437FromUnicode(U'\u201C', lookAlike), '"');
  EXPECT_EQ(Cp437FromUnicode(U'\u2665', lookAlike), 0x03);
  EXPECT_EQ(Cp437FromUnicode(U'\u2591', lookAlike), 0xB0);
  EXPECT_EQ(Cp437FromUnicode(U'x', lookAlike), 'x');
  EXPECT_EQ(Cp437FromUnicode(U'\u0100', lookAlike), '?');
  EXPECT_EQ(asked, U"\u201C\u0100");
  // Every glyph of the code page gives its own byte back (but 00h and FFh, shown as blanks).
  for (int b = 1; b < 0xFF; ++b)
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyphs[static_cast<std::size_t>(b)], 0), b) << b;
  static_assert(Cp437FromUnicode(U'\u00FC', 0) == 0x81);  // usable at compile time
}

// The one encoder: the shortest form at each length's bounds, and back through the decoder.
TEST(AppendUtf8, EncodesEachLengthAndDecodesBack) {
  struct Case {
    char32_t Code;
    std::string_view Utf8;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2302, "\xE2\x8C\x82"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    AppendUtf8(out, c.Code);
    EXPECT_EQ(out, "<" + std::string(c.Utf8)) << static_cast<uint32_t>(c.Code);
    std::size_t i = 1;
    EXPECT_EQ(DecodeUtf8(out, i), c.Code);
    EXPECT_EQ(i, out.size());
  }
}

}  // namespace
}  // namespace quorvale
