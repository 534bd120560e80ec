#include "terminal/Presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <set>
#include <string_view>

#include "PresentText.h"
#include "pc/Cp437.h"

namespace quorvale {
namespace {

ScreenImage Blank(uint8_t attribute = 0x07) {
  ScreenImage image;
  for (std::size_t i = 0; i < image.Cells.size(); i += 2) {
    image.Cells[i] = ' ';
    image.Cells[i + 1] = attribute;
  }
  return image;
}

void Put(ScreenImage& image, int column, int row, uint8_t character, uint8_t attribute = 0x07) {
  auto at = static_cast<std::size_t>(row * ScreenWidth + column) * 2;
  image.Cells[at] = character;
  image.Cells[at + 1] = attribute;
}

// A state as after a full presentation of a blank screen in 07h with the cursor hidden.
PresenterState Presented(const ScreenImage& image, ColorLevel level = ColorLevel::Sixteen) {
  PresenterState state;
  Present(state, image, level);
  return state;
}

TEST(Presenter, UnchangedFrameSendsNothing) {
  ScreenImage image = Blank();
  Put(image, 3, 4, 'A', 0x1E);
  image.CursorVisible = true;
  image.CursorColumn = 7;
  image.CursorRow = 2;
  PresenterState state = Presented(image);
  EXPECT_EQ(Present(state, image, ColorLevel::Sixteen), "");
  EXPECT_EQ(Present(state, image, ColorLevel::Sixteen), "");
}

TEST(Presenter, ChangedCellsSendMoveAttributeAndGlyph) {
  struct Change {
    int Column, Row;
    uint8_t Character, Attribute;
  };
  struct Case {
    const char* Name;
    std::vector<Change> Changes;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"same attribute", {{10, 5, 'A', 0x07}}, "\x1b[6;11HA"},
      {"new attribute", {{10, 5, 'A', 0x1E}}, "\x1b[6;11H\x1b[0;93;44mA"},
      {"top left", {{0, 0, 'A', 0x07}}, "\x1b[HA"},
      {"first column", {{0, 3, 'A', 0x07}}, "\x1b[4HA"},
      {"neighbours continue", {{5, 2, 'A', 0x07}, {6, 2, 'B', 0x07}}, "\x1b[3;6HAB"},
      {"gap on the row", {{5, 2, 'A', 0x07}, {9, 2, 'B', 0x07}}, "\x1b[3;6HA\x1b[3CB"},
      {"gap of one", {{5, 2, 'A', 0x07}, {7, 2, 'B', 0x07}}, "\x1b[3;6HA\x1b[CB"},
      {"straight down", {{5, 2, 'A', 0x07}, {6, 3, 'B', 0x07}}, "\x1b[3;6HA\x1b[BB"},
      {"elsewhere", {{5, 2, 'A', 0x07}, {40, 20, 'B', 0x07}}, "\x1b[3;6HA\x1b[21;41HB"},
      {"attribute back",
       {{5, 2, 'A', 0x70}, {6, 2, 'B', 0x07}},
       "\x1b[3;6H\x1b[0;30;47mA\x1b[0;37;40mB"},
      {"last column then next row", {{79, 0, 'A', 0x07}, {0, 1, 'B', 0x07}}, "\x1b[1;80HA\x1b[2HB"},
      {"last column twice down",
       {{79, 0, 'A', 0x07}, {79, 1, 'B', 0x07}},
       "\x1b[1;80HA\x1b[2;80HB"},
      {"bottom right", {{79, 24, 'A', 0x07}}, "\x1b[25;80HA"},
      {"glyphs",
       {{1, 0, 0x00, 0x07}, {2, 0, 0xFF, 0x07}, {3, 0, 0x01, 0x07}, {4, 0, 0x84, 0x07}},
       "\x1b[1;2H" + std::string(" \u00A0\u263A\u00E4")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PresenterState state = Presented(Blank());
    ScreenImage next = Blank();
    for (const auto& change : c.Changes)
      Put(next, change.Column, change.Row, change.Character, change.Attribute);
    EXPECT_EQ(Present(state, next, ColorLevel::Sixteen), c.Expected);
    EXPECT_EQ(Present(state, next, ColorLevel::Sixteen), "");
  }
}

TEST(Presenter, InvalidStateRepaintsEveryCellWithBlanks) {
  ScreenImage image = Blank();
  Put(image, 0, 0, 'Q', 0x1F);
  PresenterState state = Presented(image);
  state.Valid = false;  // after a resize: the terminal may show anything

  std::string expected = "\x1b[0m\x1b[?25l";
  for (int row = 0; row < ScreenHeight; ++row) {
    expected += row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
    if (row == 0) expected += "\x1b[0;97;44mQ\x1b[0;37;40m";
    expected += std::string(row == 0 ? 79 : 80, ' ');
  }
  EXPECT_EQ(Present(state, image, ColorLevel::Sixteen), expected);
  EXPECT_EQ(Present(state, image, ColorLevel::Sixteen), "");
}

// Where the terminal repeats, a run of one glyph of one byte goes as the glyph and CSI n b
// when that is shorter; a changed run repeats over equal cells that did not change.
TEST(Presenter, RunsOfOneCellGoAsARepeatWhereShorter) {
  struct Case {
    const char* Name;
    int Column, Count;
    uint8_t Character;
    std::string Expected;
  } cases[] = {
      {"five: no shorter", 10, 5, 'x', "\x1b[6;11Hxxxxx"},
      {"six", 10, 6, 'x', "\x1b[6;11Hx\x1b[5b"},
      {"to the last column", 70, 10, 'x', "\x1b[6;71Hx\x1b[9b"},
      {"a glyph of several bytes is sent whole", 10, 6, 0xCD,
       "\x1b[6;11H\u2550\u2550\u2550\u2550\u2550\u2550"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PresenterState state = Presented(Blank());
    state.CanRepeat = true;
    ScreenImage next = Blank();
    for (int i = 0; i < c.Count; ++i) Put(next, c.Column + i, 5, c.Character);
    EXPECT_EQ(Present(state, next, ColorLevel::Sixteen), c.Expected);
    // The cursor stands after the run.
    if (c.Column + c.Count < ScreenWidth) {
      Put(next, c.Column + c.Count, 5, 'y');
      EXPECT_EQ(Present(state, next, ColorLevel::Sixteen), "y");
    }
  }

  // A full frame of blanks: each row one blank and a repeat of the 79 after it.
  PresenterState state;
  state.CanRepeat = true;
  std::string expected = "\x1b[0m\x1b[?25l";
  for (int row = 0; row < ScreenHeight; ++row) {
    expected += row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
    if (row == 0) expected += "\x1b[0;37;40m";
    expected += " \x1b[79b";
  }
  EXPECT_EQ(Present(state, Blank(), ColorLevel::Sixteen), expected);

  // A terminal that does not repeat gets every glyph.
  PresenterState plain = Presented(Blank());
  ScreenImage next = Blank();
  for (int i = 0; i < 20; ++i) Put(next, i, 3, 'x');
  EXPECT_EQ(Present(plain, next, ColorLevel::Sixteen), "\x1b[4H" + std::string(20, 'x'));
}

// A terminal of 80 x 25 cells that understands what the presenter sends for text of one byte per
// glyph: the cursor placed (H) and moved (A to D), the last glyph repeated (b), and the glyphs.
// Colours and modes are read past.
struct TextTerminal {
  std::string Cells = std::string(static_cast<std::size_t>(ScreenWidth * ScreenHeight), '?');
  int Column = 0, Row = 0;
  char Last = '?';

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] != '\x1b') {
        Put(bytes[i++]);
        continue;
      }
      ASSERT_LT(i + 1, bytes.size());
      ASSERT_EQ(bytes[i + 1], '[');
      std::size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
      ASSERT_NE(end, std::string_view::npos);
      std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      const char final = bytes[end];
      i = end + 1;
      if (parameters.starts_with('?') || final == 'm') continue;
      int n[2] = {0, 0};
      for (std::size_t k = 0, p = 0; p < parameters.size(); ++p)
        if (parameters[p] == ';')
          ++k;
        else if (k < 2)
          n[k] = n[k] * 10 + (parameters[p] - '0');
      const int count = n[0] == 0 ? 1 : n[0];
      switch (final) {
        case 'H':
          Row = count - 1;
          Column = (n[1] == 0 ? 1 : n[1]) - 1;
          break;
        case 'A': Row -= count; break;
        case 'B': Row += count; break;
        case 'C': Column += count; break;
        case 'D': Column -= count; break;
        case 'b':
          for (int k = 0; k < count; ++k) Put(Last);
          break;
        default: FAIL() << "sequence ending in " << final;
      }
    }
  }
  void Put(char c) {
    ASSERT_TRUE(Column >= 0 && Column < ScreenWidth && Row >= 0 && Row < ScreenHeight)
        << Column << "," << Row;
    Cells[static_cast<std::size_t>(Row) * ScreenWidth + static_cast<std::size_t>(Column)] = c;
    Last = c;
    if (Column + 1 < ScreenWidth) ++Column;
  }
};

std::string TextOf(const ScreenImage& image) {
  std::string text;
  for (std::size_t i = 0; i < image.Cells.size(); i += 2) text += static_cast<char>(image.Cells[i]);
  return text;
}

// Up to maxChanges changes of a frame: cells alone or in runs of up to nine, in one of rows,
// each a glyph of "ab " in one of attributes (drawn only where there is a choice).
void ChangeAtRandom(ScreenImage& image, std::mt19937& random, int maxChanges,
                    std::initializer_list<int> rows, std::string_view attributes = "\x07") {
  const int changes = static_cast<int>(random() % static_cast<unsigned>(maxChanges)) + 1;
  for (int k = 0; k < changes; ++k) {
    const int row = rows.begin()[random() % rows.size()];
    const int column = static_cast<int>(random() % ScreenWidth);
    const int run = random() % 4 == 0 ? static_cast<int>(random() % 9) + 1 : 1;
    const auto glyph = static_cast<uint8_t>("ab "[random() % 3]);
    const auto attribute = static_cast<uint8_t>(
        attributes.size() > 1 ? attributes[random() % attributes.size()] : attributes[0]);
    for (int c = column; c < std::min(ScreenWidth, column + run); ++c)
      Put(image, c, row, glyph, attribute);
  }
}

// Frame after frame of a few cells changed anywhere (alone, in runs, at a row's ends, next to
// cells that stayed): the terminal shows exactly the image, with repeats and without.
TEST(Presenter, EveryChangedCellReachesTheTerminal) {
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "repeating" : "plain");
    std::mt19937 random(7);
    PresenterState state;
    state.CanRepeat = repeat;
    ScreenImage image = Blank();
    TextTerminal terminal;
    terminal.Feed(Present(state, image, ColorLevel::Sixteen));
    ASSERT_EQ(terminal.Cells, TextOf(image));
    for (int frame = 0; frame < 400; ++frame) {
      ChangeAtRandom(image, random, 12, {0, 11, 22});
      terminal.Feed(Present(state, image, ColorLevel::Sixteen));
      ASSERT_EQ(terminal.Cells, TextOf(image)) << "frame " << frame;
    }
  }
}

// Frames the terminal did not take are taken back: the next one brings everything since the
// last that went out, byte for byte what it would have been had the dropped ones never been
// made (cells, colours and cursor alike), and the terminal shows the image. A first frame taken
// back leaves the state knowing nothing.
TEST(Presenter, AWithdrawnFrameIsAsIfNeverMade) {
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat ? "repeating" : "plain");
    std::mt19937 random(11);
    PresenterState state, neverDropped;
    state.CanRepeat = neverDropped.CanRepeat = repeat;
    ScreenImage image = Blank();
    Present(state, image, ColorLevel::Sixteen);
    Withdraw(state);
    EXPECT_FALSE(state.Valid);
    TextTerminal terminal;
    for (int frame = 0; frame < 400; ++frame) {
      ChangeAtRandom(image, random, 6, {0, 7, 14, 21}, "\x07\x1e\x4f");
      image.CursorVisible = random() % 3 != 0;
      image.CursorColumn = static_cast<uint8_t>(random() % ScreenWidth);
      image.CursorRow = static_cast<uint8_t>(random() % ScreenHeight);
      const std::string bytes = Present(state, image, ColorLevel::Sixteen);
      if (frame > 0 && random() % 3 == 0) {
        Withdraw(state);
        continue;
      }
      ASSERT_EQ(bytes, Present(neverDropped, image, ColorLevel::Sixteen)) << "frame " << frame;
      terminal.Feed(bytes);
      ASSERT_EQ(terminal.Cells, TextOf(image)) << "frame " << frame;
    }
  }
}

TEST(Presenter, FullRepaintNeverSendsControlBytesOrErase) {
  ScreenImage image = Blank();
  for (int c = 0; c < 256; ++c) Put(image, c % 80, c / 80, static_cast<uint8_t>(c), 0x07);
  PresenterState state;
  std::string bytes = Present(state, image, ColorLevel::Sixteen);
  // Strip the control sequences; what remains is glyphs only.
  std::string text = std::regex_replace(bytes, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
  for (char ch : text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << bytes;
  EXPECT_EQ(bytes.find("\x1b[J"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[K"), std::string::npos);
}

// The UTF-8 form of the glyph of a screen byte, as the presenter sends it.
std::string GlyphUtf8(uint8_t character) {
  return std::string(Utf8Glyphs().Glyphs[character].View());
}

TEST(Presenter, GlyphsAreNeverControlCharacters) {
  EXPECT_EQ(GlyphUtf8(0x00), " ");
  EXPECT_EQ(GlyphUtf8(0xFF), "\u00A0");
  EXPECT_EQ(GlyphUtf8(0x1B), "\u2190");
  EXPECT_EQ(GlyphUtf8(0x7F), "\u2302");
  EXPECT_EQ(GlyphUtf8(0xB0), "\u2591");
  EXPECT_EQ(GlyphUtf8(0xDB), "\u2588");
  EXPECT_EQ(GlyphUtf8('A'), "A");
  for (int c = 0; c < 256; ++c) {
    std::string glyph = GlyphUtf8(static_cast<uint8_t>(c));
    std::size_t i = 0;
    char32_t point = DecodeUtf8(glyph, i);
    EXPECT_EQ(i, glyph.size()) << c;
    EXPECT_NE(point, 0xFFFDu) << c;
    EXPECT_TRUE(point >= 0x20 && point != 0x7F && !(point >= 0x80 && point < 0xA0)) << c;
  }
}

TEST(Presenter, HardwareCursor) {
  ScreenImage hidden = Blank();
  ScreenImage shown = hidden;
  shown.CursorVisible = true;
  shown.CursorColumn = 5;
  shown.CursorRow = 5;
  ScreenImage right = shown;
  right.CursorColumn = 6;
  ScreenImage far = shown;
  far.CursorColumn = 60;
  far.CursorRow = 20;
  ScreenImage hiddenElsewhere = hidden;
  hiddenElsewhere.CursorColumn = 30;

  PresenterState state = Presented(hidden);
  EXPECT_EQ(Present(state, shown, ColorLevel::Sixteen), "\x1b[6;6H\x1b[?25h");
  EXPECT_EQ(Present(state, right, ColorLevel::Sixteen), "\x1b[C");
  EXPECT_EQ(Present(state, far, ColorLevel::Sixteen), "\x1b[21;61H");
  EXPECT_EQ(Present(state, hidden, ColorLevel::Sixteen), "\x1b[?25l");
  EXPECT_EQ(Present(state, hiddenElsewhere, ColorLevel::Sixteen), "");

  // Writing cells under a visible cursor hides it meanwhile and puts it back.
  state = Presented(shown);
  ScreenImage typed = shown;
  Put(typed, 10, 5, 'x');
  EXPECT_EQ(Present(state, typed, ColorLevel::Sixteen), "\x1b[?25l\x1b[5Cx\x1b[6D\x1b[?25h");
}

TEST(Presenter, AttributesThatLookAlikeSendNoSgr) {
  // In monochrome green on black and light grey on black are both plain.
  PresenterState state = Presented(Blank(), ColorLevel::Monochrome);
  ScreenImage next = Blank();
  Put(next, 2, 2, 'g', 0x02);
  Put(next, 3, 2, 'u', 0x01);
  EXPECT_EQ(Present(state, next, ColorLevel::Monochrome), "\x1b[3;3Hg\x1b[0;4mu");
}

TEST(Presenter, FullBlockIsABlankInItsColourWhereThatCanBeABackground) {
  struct Case {
    const char* Name;
    ColorLevel Level;
    uint8_t Character, Attribute;
    std::string Expected;  // after the move to (10, 5), from a blank screen in 07h
  };
  const std::string block = "\u2588";
  const std::vector<Case> cases = {
      {"blue", ColorLevel::Sixteen, 0xDB, 0x01, "\x1b[0;44m "},
      {"background ignored", ColorLevel::Sixteen, 0xDB, 0x71, "\x1b[0;44m "},
      {"light grey", ColorLevel::Sixteen, 0xDB, 0x07, "\x1b[0;47m "},
      {"dark grey", ColorLevel::Sixteen, 0xDB, 0x08, "\x1b[0;100m "},
      {"light red", ColorLevel::Sixteen, 0xDB, 0x0C, "\x1b[0;101m "},
      {"white", ColorLevel::Sixteen, 0xDB, 0x0F, "\x1b[0;107m "},
      // Black is the background already in effect: only the blank.
      {"black", ColorLevel::Sixteen, 0xDB, 0x70, " "},
      {"blinking", ColorLevel::Sixteen, 0xDB, 0x81, "\x1b[0;5;34;40m" + block},
      {"lower half", ColorLevel::Sixteen, 0xDC, 0x01, "\x1b[0;34;40m\u2584"},
      {"upper half", ColorLevel::Sixteen, 0xDF, 0x07, "\u2580"},
      {"shade", ColorLevel::Sixteen, 0xB2, 0x01, "\x1b[0;34;40m\u2593"},
      {"eight: dark colour", ColorLevel::Eight, 0xDB, 0x04, "\x1b[0;41m "},
      // Bright is bold at eight colours: no background shows it.
      {"eight: bright colour", ColorLevel::Eight, 0xDB, 0x09, "\x1b[0;1;34;40m" + block},
      {"monochrome: underlined", ColorLevel::Monochrome, 0xDB, 0x01, "\x1b[0;4m" + block},
      {"monochrome: plain", ColorLevel::Monochrome, 0xDB, 0x07, block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PresenterState state = Presented(Blank(), c.Level);
    ScreenImage next = Blank();
    Put(next, 10, 5, c.Character, c.Attribute);
    EXPECT_EQ(Present(state, next, c.Level), "\x1b[6;11H" + c.Expected);
    EXPECT_EQ(Present(state, next, c.Level), "");
  }
}

TEST(Presenter, SolidBlocksSendOnlyTheStyleChanges) {
  // A box row: blocks, a name on the box's colour, blocks, a bright block, a shadow.
  PresenterState state = Presented(Blank());
  ScreenImage next = Blank();
  const std::pair<uint8_t, uint8_t> row[] = {{0xDB, 0x01}, {0xDB, 0x01}, {'A', 0x1E}, {0xDB, 0x01},
                                             {0xDB, 0x0E}, {0xDB, 0x0E}, {'B', 0x9E}, {0xDB, 0x01},
                                             {'C', 0x07},  {0xDB, 0x41}};
  int column = 5;
  for (auto [character, attribute] : row) Put(next, column++, 2, character, attribute);
  EXPECT_EQ(Present(state, next, ColorLevel::Sixteen),
            "\x1b[3;6H\x1b[0;44m  \x1b[0;93;44mA \x1b[0;103m  \x1b[0;5;93;44mB\x1b[0;44m "
            "\x1b[0;37;40mC\x1b[0;44m ");
  EXPECT_EQ(Present(state, next, ColorLevel::Sixteen), "");

  // One block changes colour: the shortest move, its style, the blank.
  Put(next, 6, 2, 0xDB, 0x04);
  EXPECT_EQ(Present(state, next, ColorLevel::Sixteen), "\x1b[9D\x1b[0;41m ");
}

TEST(Presenter, AttributeSgrAtEveryLevel) {
  struct Case {
    uint8_t Attribute;
    const char* Sixteen;
    const char* Eight;
    const char* Monochrome;
  };
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m", "\x1b[0;37;40m", "\x1b[0m"},
      {0x00, "\x1b[0;30;40m", "\x1b[0;30;40m", "\x1b[0m"},
      {0x01, "\x1b[0;34;40m", "\x1b[0;34;40m", "\x1b[0;4m"},
      {0x04, "\x1b[0;31;40m", "\x1b[0;31;40m", "\x1b[0m"},
      {0x08, "\x1b[0;90;40m", "\x1b[0;1;30;40m", "\x1b[0;1m"},
      {0x09, "\x1b[0;94;40m", "\x1b[0;1;34;40m", "\x1b[0;1;4m"},
      {0x0F, "\x1b[0;97;40m", "\x1b[0;1;37;40m", "\x1b[0;1m"},
      {0x1F, "\x1b[0;97;44m", "\x1b[0;1;37;44m", "\x1b[0;1m"},
      {0x4E, "\x1b[0;93;41m", "\x1b[0;1;33;41m", "\x1b[0;1m"},
      {0x63, "\x1b[0;36;43m", "\x1b[0;36;43m", "\x1b[0m"},
      {0x70, "\x1b[0;30;47m", "\x1b[0;30;47m", "\x1b[0;7m"},
      {0x71, "\x1b[0;34;47m", "\x1b[0;34;47m", "\x1b[0;4;7m"},
      {0x8C, "\x1b[0;5;91;40m", "\x1b[0;1;5;31;40m", "\x1b[0;1;5m"},
      {0xF0, "\x1b[0;5;30;47m", "\x1b[0;5;30;47m", "\x1b[0;5;7m"},
      {0xAD, "\x1b[0;5;95;42m", "\x1b[0;1;5;35;42m", "\x1b[0;1;5m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Attribute));
    EXPECT_EQ(AttributeSgr(c.Attribute, ColorLevel::Sixteen), c.Sixteen);
    EXPECT_EQ(AttributeSgr(c.Attribute, ColorLevel::Eight), c.Eight);
    EXPECT_EQ(AttributeSgr(c.Attribute, ColorLevel::Monochrome), c.Monochrome);
  }
}

TEST(Presenter, EveryAttributeGivesAValidSgr) {
  const std::regex shape("\x1b\\[0(;[0-9]+)*m");
  std::set<std::string> sixteen;
  for (int a = 0; a < 256; ++a) {
    for (ColorLevel level : {ColorLevel::Monochrome, ColorLevel::Eight, ColorLevel::Sixteen}) {
      std::string sgr = AttributeSgr(static_cast<uint8_t>(a), level);
      ASSERT_TRUE(std::regex_match(sgr, shape)) << a;
      std::string numbers = sgr.substr(2, sgr.size() - 3);
      std::size_t start = 0;
      while (start <= numbers.size()) {
        std::size_t end = numbers.find(';', start);
        if (end == std::string::npos) end = numbers.size();
        int n = std::stoi(numbers.substr(start, end - start));
        bool known = n == 0 || n == 1 || n == 4 || n == 5 || n == 7;
        if (level != ColorLevel::Monochrome)
          known = known || (n >= 30 && n <= 37) || (n >= 40 && n <= 47);
        if (level == ColorLevel::Sixteen) known = (known && n != 1) || (n >= 90 && n <= 97);
        EXPECT_TRUE(known) << a << " " << n;
        start = end + 1;
      }
    }
    sixteen.insert(AttributeSgr(static_cast<uint8_t>(a), ColorLevel::Sixteen));
  }
  EXPECT_EQ(sixteen.size(), 256u);  // sixteen colours tell every attribute apart
}

// Where the terminal shows direct colour, every PC colour goes by its VGA value, foreground
// and background alike, bright ones without bold.
TEST(Presenter, DirectColourSendsTheVgaValues) {
  const char* vga[16] = {"0;0;0",     "0;0;170",    "0;170;0",    "0;170;170",
                         "170;0;0",   "170;0;170",  "170;85;0",   "170;170;170",
                         "85;85;85",  "85;85;255",  "85;255;85",  "85;255;255",
                         "255;85;85", "255;85;255", "255;255;85", "255;255;255"};
  std::set<std::string> all;
  for (int a = 0; a < 256; ++a) {
    const std::string blink = (a & 0x80) != 0 ? ";5" : "";
    EXPECT_EQ(AttributeSgr(static_cast<uint8_t>(a), ColorLevel::Direct),
              "\x1b[0" + blink + ";38;2;" + vga[a & 0x0F] + ";48;2;" + vga[(a >> 4) & 0x07] + "m")
        << a;
    all.insert(AttributeSgr(static_cast<uint8_t>(a), ColorLevel::Direct));
  }
  EXPECT_EQ(all.size(), 256u);
}

TEST(Presenter, DirectColourSendsOnlyTheChanges) {
  // A box row as at sixteen colours: blocks as blanks in their colour by value.
  PresenterState state = Presented(Blank(), ColorLevel::Direct);
  ScreenImage next = Blank();
  const std::pair<uint8_t, uint8_t> row[] = {{0xDB, 0x01}, {0xDB, 0x01}, {'A', 0x1E}, {0xDB, 0x01},
                                             {0xDB, 0x0E}, {'C', 0x07},  {'D', 0x07}};
  int column = 5;
  for (auto [character, attribute] : row) Put(next, column++, 2, character, attribute);
  EXPECT_EQ(Present(state, next, ColorLevel::Direct),
            "\x1b[3;6H\x1b[0;48;2;0;0;170m  \x1b[0;38;2;255;255;85;48;2;0;0;170mA "
            "\x1b[0;48;2;255;255;85m \x1b[0;38;2;170;170;170;48;2;0;0;0mCD");
  EXPECT_EQ(Present(state, next, ColorLevel::Direct), "");
  // A digit that ticks in the colour in effect: the move and the glyph only.
  Put(next, 12, 2, 'E', 0x07);
  EXPECT_EQ(Present(state, next, ColorLevel::Direct), "E");
  Put(next, 5, 2, 0xDB, 0x0C);
  EXPECT_EQ(Present(state, next, ColorLevel::Direct), "\x1b[8D\x1b[0;48;2;255;85;85m ");
}

}  // namespace
}  // namespace quorvale
