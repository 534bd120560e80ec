// The real program in tmux over a screen that is not cleared: the board over what the pane
// showed, in its colours, a popup closed over it, and the pane as it was after the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Tmux.h"

namespace quorvale::e2e {
namespace {

// CRC-32 (the polynomial of zlib's crc32), bit by bit: the program's integrity record.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A copy of the program whose block has ClearScreen (its last byte) set to value, with its
// integrity record (the 4 bytes before the block) made to match.
void SetClearScreen(const std::string& program, uint8_t value) {
  std::string file = ReadFile(BuiltProgram());
  ASSERT_GT(file.size(), 233u);
  file.back() = static_cast<char>(value);
  const std::size_t record = file.size() - 233;
  const uint32_t crc = Crc32(file.substr(0, record) + file.substr(record + 4));
  for (int i = 0; i < 4; ++i)
    file[record + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
  std::ofstream(program, std::ios::binary | std::ios::trunc) << file;
  Shell("chmod 755 " + Quote(program));
}

// 24 rows of 80 cells, row i in foreground colour i mod 8 on background (i + 3) mod 8.
constexpr int PatternRows = 24;
int PatternFg(int row) { return row % 8; }
int PatternBg(int row) { return (row + 3) % 8; }
std::string PatternText(int row) {
  std::string n = std::to_string(row);
  if (n.size() < 2) n = "0" + n;
  return n + " äöü ╔═╗ " + std::string(69, static_cast<char>('A' + row));
}
// The shell commands that print it; the cursor ends in row 25.
std::string PrintPattern() {
  std::string script;
  for (int row = 1; row <= PatternRows; ++row)
    script += "printf '\\033[3" + std::to_string(PatternFg(row)) + ";4" +
              std::to_string(PatternBg(row)) + "m%s\\033[0m\\n' " + Quote(PatternText(row)) + "\n";
  return script;
}

// The glyph the pattern printed at (x, y) (each of "äöü ╔═╗" is one cell).
std::string PatternGlyph(int x, int y) {
  const std::string row = PatternText(y);
  std::size_t i = 0;
  for (int column = 1;; ++column) {
    const auto b = static_cast<unsigned char>(row[i]);
    const std::size_t len = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (column == x) return row.substr(i, len);
    i += len;
  }
}

// Columns from..to of row y as the pattern printed them, in its colours.
void ExpectPatternRow(const Screen& s, int y, int from = 1, int to = 80) {
  for (int x = from; x <= to; ++x) {
    const Cell& cell = s.At(x, y);
    EXPECT_EQ(cell.Glyph, PatternGlyph(x, y)) << x << "," << y;
    if (cell.Glyph != " ") {
      EXPECT_EQ(cell.Fg, PatternFg(y)) << x << "," << y;
    }
    EXPECT_EQ(cell.Bg, PatternBg(y)) << x << "," << y;
    EXPECT_FALSE(cell.Bold) << x << "," << y;
  }
}

bool BoardShown(const Screen& s) { return s.Text(7, 3, 13) == "Aschaffenburg"; }

// The cells that do not change by themselves while the board waits: all but the rows of the
// times and of the hints, row by row.
std::vector<std::string> StillCells(const Screen& s) {
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; ++y) {
    std::string row = std::to_string(y) + ":";
    if (y != 5 && y != 12 && y != 19 && y != 22)
      for (int x = 1; x <= 80; ++x) {
        const Cell& c = s.At(x, y);
        // A blank shows no foreground: the terminal may be sent any.
        row += " " + c.Glyph + "/" + (c.Glyph == " " ? "" : std::to_string(c.Fg)) + "/" +
               std::to_string(c.Bg) + (c.Bold && c.Glyph != " " ? "b" : "");
      }
    rows.push_back(row);
  }
  return rows;
}

TEST(ScreenBeneath, TheBoardOverWhatThePaneShowedAndThePaneAsItWasAfterwards) {
  Tmux t;
  SetClearScreen(t.Program, 0);
  t.StartProgram(t.Program, {}, PrintPattern());
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  const Screen s = t.Capture();
  // Outside the nine-clock board (columns 1-79, rows 1-22) and its shadow: exact.
  ExpectPatternRow(s, 24);
  ExpectPatternRow(s, 23, 1, 2);
  ExpectPatternRow(s, 1, 80, 80);
  EXPECT_EQ(s.Row(25), std::string(80, ' '));
  // The shadow keeps the characters and darkens them (attribute 08h, dark grey on black).
  for (int y = 2; y <= 23; ++y)
    for (int x = y == 23 ? 3 : 80; x <= 80; ++x) {
      const Cell& cell = s.At(x, y);
      EXPECT_EQ(cell.Glyph, PatternGlyph(x, y)) << x << "," << y;
      EXPECT_TRUE(t.ShowsForeground(cell, 8)) << x << "," << y;
      EXPECT_EQ(cell.Bg, 0) << x << "," << y;
    }

  // The help closed over it gives back the board and what lies around it.
  const std::vector<std::string> before = StillCells(s);
  t.Keys({"F1"});
  ASSERT_TRUE(t.WaitForText(" Quorvale  Hilfe ")) << t.Capture().Dump();
  t.Press({"Escape"});
  ASSERT_TRUE(t.WaitFor([](const Screen& now) { return !now.Contains(" Hilfe "); }));
  const std::vector<std::string> afterHelp = StillCells(t.Capture());
  for (std::size_t y = 0; y < before.size(); ++y) EXPECT_EQ(afterHelp[y], before[y]);

  t.Keys({"Escape"});
  ASSERT_EQ(t.WaitExit(), 0);
  const Screen after = t.Capture();
  for (int y = 1; y <= PatternRows; ++y) ExpectPatternRow(after, y);
  EXPECT_EQ(after.Row(25), std::string(80, ' '));
}

TEST(ScreenBeneath, ClearedAsShippedTheBoardStandsOnABlankScreen) {
  Tmux t;
  t.Start({}, PrintPattern());
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  const Screen s = t.Capture();
  for (int y = 23; y <= 25; ++y) EXPECT_EQ(s.Row(y), std::string(80, ' ')) << y;
  EXPECT_EQ(s.Text(80, 1, 1), " ");
  t.Keys({"Escape"});
  ASSERT_EQ(t.WaitExit(), 0);
  const Screen after = t.Capture();
  for (int y = 1; y <= PatternRows; ++y) ExpectPatternRow(after, y);
}

}  // namespace
}  // namespace quorvale::e2e
