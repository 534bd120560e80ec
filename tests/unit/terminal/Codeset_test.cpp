// The 8-bit codesets: which one the locale names, the screen's glyphs written in it (with and
// without the terminal's alternate character set) and typed bytes read in it.
#include "terminal/Codeset.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "PresentText.h"
#include "terminal/KeyDecoder.h"
#include "terminal/Presenter.h"
#include "terminal/TtyTerminfo.h"

namespace quorvale {
namespace {

// What the xterm entry says of its alternate character set.
const AlternateCharset XtermAlternate{"``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                                      "\x1b(0", "\x1b(B"};
const AlternateCharset NoAlternate{};

bool LocaleInstalled(const char* name) {
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

TEST(Codeset, LocalesThatNameAnotherCodesetThanUtf8) {
  struct Case {
    const char* Locale;
    const char* Codeset;
  };
  const Case cases[] = {
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"xx_NOWHERE.ISO-8859-1", ""},
      {"de_DE.ISO-8859-1", "ISO-8859-1"},
      {"ru_RU.KOI8-R", "KOI8-R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    if (*c.Codeset && !LocaleInstalled(c.Locale)) {
      std::printf("skipped %s: not installed (localedef -i %.5s -f %s %s)\n", c.Locale, c.Locale,
                  c.Codeset, c.Locale);
      continue;
    }
    EXPECT_EQ(CodesetOfLocale(c.Locale), c.Codeset);
  }
}

// The environment's locale, as the C library picks it: LC_ALL, else LC_CTYPE, else LANG (an empty
// one counts as unset); a name that says UTF-8 in any spelling is UTF-8 without being looked up.
TEST(Codeset, TheEnvironmentsLocaleInTheLibrarysOrder) {
  constexpr const char* Latin1 = "de_DE.ISO-8859-1";
  if (!LocaleInstalled(Latin1)) GTEST_SKIP() << Latin1 << " is not installed";
  struct Case {
    const char *All, *Ctype, *Lang, *Codeset;
  };
  const Case cases[] = {
      {Latin1, "C.UTF-8", "C.UTF-8", "ISO-8859-1"},
      {"", Latin1, "C.UTF-8", "ISO-8859-1"},
      {nullptr, nullptr, Latin1, "ISO-8859-1"},
      {"C.UTF-8", Latin1, Latin1, ""},
      {nullptr, "de_DE.utf8@euro", Latin1, ""},
      {nullptr, nullptr, "xx_NOWHERE.Utf-8", ""},
      {nullptr, nullptr, "POSIX", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  for (const Case& c : cases) {
    const char* values[] = {c.All, c.Ctype, c.Lang};
    for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    SCOPED_TRACE(std::string(c.All ? c.All : "-") + " " + (c.Ctype ? c.Ctype : "-") + " " +
                 (c.Lang ? c.Lang : "-"));
    EXPECT_EQ(CodesetOfLocale(""), c.Codeset);
  }
  for (int i = 0; i < 3; ++i) had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(Codeset, XtermEntryNamesItsAlternateCharacterSet) {
  TerminalCaps caps = QueryTerminfo("xterm", -1);
  ASSERT_TRUE(caps.Known);
  EXPECT_EQ(caps.AlternateChars, XtermAlternate.Chars);
  EXPECT_EQ(caps.AlternateOn, XtermAlternate.On);
  EXPECT_EQ(caps.AlternateOff, XtermAlternate.Off);
}

ScreenImage Blank() {
  ScreenImage image;
  for (std::size_t i = 0; i < image.Cells.size(); i += 2) {
    image.Cells[i] = ' ';
    image.Cells[i + 1] = 0x07;
  }
  return image;
}

void Put(ScreenImage& image, int column, int row, std::string_view text, uint8_t attribute = 7) {
  for (char c : text) {
    auto at = static_cast<std::size_t>(row * ScreenWidth + column++) * 2;
    image.Cells[at] = static_cast<uint8_t>(c);
    image.Cells[at + 1] = attribute;
  }
}

// A board's top and a row of it: double lines, a name with an umlaut, a shade.
TEST(Codeset, BoardRowsInLatin1) {
  struct Case {
    const char* Name;
    const AlternateCharset& Alternate;
    std::string Expected;
  };
  const Case cases[] = {
      {"alternate set", XtermAlternate,
       "\x1b[H\x1b(0lqqqqqqqqqk\x1b[2Hx\x1b[C\x1b(BZ\xFCrich\x1b[C\x1b(0ax\x1b(B"},
      {"look-alikes", NoAlternate,
       "\x1b[H+---------+"
       "\x1b[2H|\x1b[CZ\xFCrich\x1b[C#|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const GlyphTable glyphs = CodesetGlyphs("ISO-8859-1", c.Alternate);
    PresenterState state;
    Present(state, Blank(), ColorLevel::Sixteen, glyphs);
    ScreenImage board = Blank();
    Put(board, 0, 0, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    Put(board, 0, 1, "\xBA Z\x81rich \xB0\xBA");
    EXPECT_EQ(Present(state, board, ColorLevel::Sixteen, glyphs), c.Expected);
  }
}

// Every byte of the screen in every colour level, presented whole and then changed: whatever
// the board, the menus or a stored name put there, no C1 control reaches the terminal (CP1252
// has characters at 80h-9Fh, KOI8-R its lines; an unknown codeset is written as ASCII).
TEST(Codeset, NoEightBitControlInAnyFrame) {
  ScreenImage every = Blank(), shifted = Blank();
  for (int c = 0; c < 256; ++c) {
    Put(every, c % 80, c / 80, std::string(1, static_cast<char>(c)), static_cast<uint8_t>(c));
    Put(shifted, (c + 1) % 80, (c + 1) / 80, std::string(1, static_cast<char>(c)), 0x1E);
  }
  const std::regex controls(R"(\x1b(\[[0-9;?]*[A-Za-z]|\([0B]))");
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", "NO-SUCH-SET"}) {
    for (const AlternateCharset* alternate : {&XtermAlternate, &NoAlternate}) {
      const GlyphTable glyphs = CodesetGlyphs(codeset, *alternate);
      for (ColorLevel level :
           {ColorLevel::Monochrome, ColorLevel::Eight, ColorLevel::Sixteen, ColorLevel::Direct}) {
        SCOPED_TRACE(std::string(codeset) + (alternate == &NoAlternate ? "" : ", acsc") +
                     ", level " + std::to_string(static_cast<int>(level)));
        PresenterState state;
        std::string frames = Present(state, every, level, glyphs);
        frames += Present(state, shifted, level, glyphs);
        const std::string text = std::regex_replace(frames, controls, "");
        for (char ch : text) {
          auto b = static_cast<unsigned char>(ch);
          ASSERT_TRUE(b >= 0x20 && !(b >= 0x7F && b < 0xA0)) << std::hex << int{b};
        }
        // Each frame leaves the normal character set.
        EXPECT_FALSE(frames.ends_with("\x1b(0")) << frames;
        const std::size_t on = frames.rfind("\x1b(0"), off = frames.rfind("\x1b(B");
        EXPECT_TRUE(on == std::string::npos || (off != std::string::npos && off > on));
      }
    }
  }
}

// Glyphs the codeset has are its own bytes; lines it lacks go through the alternate set.
TEST(Codeset, GlyphsAsTheCodesetsBytes) {
  struct Case {
    const char* Codeset;
    uint8_t Glyph;
    std::string Bytes;
    bool Alternate;
  };
  const Case cases[] = {
      {"ISO-8859-1", 0x84, "\xE4", false},  // ä
      {"ISO-8859-1", 0xE1, "\xDF", false},  // sharp s
      {"ISO-8859-1", 0xF8, "\xB0", false},  // degree
      {"ISO-8859-1", 0xFF, "\xA0", false},  // no-break space
      {"ISO-8859-1", 0xC4, "q", true},      // line
      {"ISO-8859-1", 0xB1, "a", true},      // shade
      {"ISO-8859-1", 0xDB, "#", false},     // full block: xterm's acsc has none
      {"KOI8-R", 0xCD, "\xA0", false},      // KOI8-R's own double line
      {"KOI8-R", 0xC4, "q", true},          // its single line is at 80h: not sent
      {"KOI8-R", 0x84, "a", false},         // no ä: the letter
      {"CP1252", 0x9F, "f", false},         // its f-hook is at 83h: not sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Codeset) + " " + std::to_string(c.Glyph));
    const GlyphTable glyphs = CodesetGlyphs(c.Codeset, XtermAlternate);
    EXPECT_EQ(glyphs.Glyphs[c.Glyph].View(), c.Bytes);
    EXPECT_EQ(glyphs.Alternate[c.Glyph], c.Alternate);
  }
}

std::string Typed(std::string_view bytes, const char* codeset) {
  KeyDecoder::Options options;
  options.EightBit = true;
  options.HighBytes = CodesetKeys(codeset);
  KeyDecoder decoder(options);
  std::vector<KeyEvent> events;
  decoder.Feed(bytes, 0, events);
  decoder.Tick(1000, events);
  std::string keys;
  for (const KeyEvent& e : events) {
    if (e.Char != 0) {
      keys += static_cast<char>(e.Char);
    } else {
      keys += '\0';
      keys += static_cast<char>(e.Scan);
    }
  }
  return keys;
}

TEST(Codeset, TypedBytesReadInTheCodeset) {
  struct Case {
    const char* Name;
    const char* Codeset;
    std::string Bytes, Keys;
  };
  const Case cases[] = {
      {"umlaut", "ISO-8859-1", "Z\xFCrich", "Z\x81rich"},
      {"letters and signs", "ISO-8859-1", "\xE4\xC4\xDF\xB5\xA0", "\x84\x8E\xE1\xE6\xFF"},
      {"none in code page 437", "ISO-8859-1",
       "a\xAE\xFE"
       "b",
       "ab"},
      {"no UTF-8 lead", "ISO-8859-1", "\xC3\xBC", "\xAC"},  // the second is 1/4
      {"C1 control introducer", "ISO-8859-1",
       "\x9B"
       "A\x85x",
       std::string("\0\x48x", 3)},
      {"KOI8-R lines", "KOI8-R", "\xA0\xA1", "\xCD\xBA"},
      {"KOI8-R Cyrillic", "KOI8-R", "\xC1\xD6z", "z"},
      {"ISO-8859-15 euro, oe", "ISO-8859-15", "\xA4\xBD\xFC", "\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Typed(c.Bytes, c.Codeset), c.Keys);
  }
}

}  // namespace
}  // namespace quorvale
