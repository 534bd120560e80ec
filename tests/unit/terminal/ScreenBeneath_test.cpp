// The screen beneath the board: a tmux pane, a screen hardcopy and a console image as the PC's
// cells, and the readers on fake tools (scripts on a PATH of their own) and fake devices.
#include "terminal/ScreenBeneath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFiles.h"

namespace quorvale {
namespace {

struct CellAt {
  int Column, Row;  // from 0
  uint8_t Glyph, Attr;
};

void ExpectCells(const BeneathScreen& screen, const std::vector<CellAt>& cells) {
  for (const CellAt& c : cells) {
    const auto at = static_cast<std::size_t>(c.Row * ScreenWidth + c.Column) * 2;
    EXPECT_EQ(screen.Cells[at], c.Glyph) << "glyph at " << c.Column << "," << c.Row;
    EXPECT_EQ(screen.Cells[at + 1], c.Attr) << "attribute at " << c.Column << "," << c.Row;
  }
}

TEST(ScreenBeneathTmux, ColoursToTheNearestOfTheSixteen) {
  const std::string capture =
      // 16 colours, bold, 256 colours, RGB, reverse over RGB, bright on blue
      "\x1b[31mR\x1b[1mB\x1b[0m\x1b[38;5;200mc\x1b[38;2;10;200;30mg\x1b[7mv\x1b[0m"
      "\x1b[97m\x1b[44mW\x1b[39m\x1b[49md\n"
      // a bright background, bold reverse on the defaults, blink, a colon form, hidden, dim
      "\x1b[101mX\x1b[0m\x1b[1;7mY\x1b[0m\x1b[5;32mZ\x1b[0m\x1b[38:2::255:255:85m*"
      "\x1b[0m\x1b[8;33;44mh\x1b[0m\x1b[2mm\x1b[0;2;96mn\n"
      // bold leaves a colour that is bright or given exactly as it is; 256-colour greys
      "\x1b[0;1;94ma\x1b[0;1;38;5;21mb\x1b[0;48;5;244mc\x1b[0;48;5;236md\n";
  const BeneathScreen s = FromTmuxCapture(capture, 0, 0);
  ExpectCells(s, {
                     {0, 0, 'R', 0x04}, {1, 0, 'B', 0x0C}, {2, 0, 'c', 0x0D}, {3, 0, 'g', 0x02},
                     {4, 0, 'v', 0x20}, {5, 0, 'W', 0x1F}, {6, 0, 'd', 0x07}, {7, 0, ' ', 0x07},
                     {0, 1, 'X', 0x47}, {1, 1, 'Y', 0x70}, {2, 1, 'Z', 0x82}, {3, 1, '*', 0x0E},
                     {4, 1, 'h', 0x11}, {5, 1, 'm', 0x08}, {6, 1, 'n', 0x03}, {0, 2, 'a', 0x09},
                     {1, 2, 'b', 0x01}, {2, 2, 'c', 0x77}, {3, 2, 'd', 0x07},
                 });
}

TEST(ScreenBeneathTmux, CharactersAsCodePage437Cells) {
  const std::string capture =
      "\xe6\x97\xa5x|e\xcc\x81|\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f|\xe2\x95\x94\xe2\x95\x90\xe2\x95"
      "\x97|\xe2\x94\x8f\xe2\x94\x81\xe2\x94\x93|\xe2\x95\xad\xe2\x95\xaf|\xe2\x82\xac|"
      "\xe2\x80\x9cq\xe2\x80\x9d|\xc3\x81|\x1b]8;;http://x\x1b\\L\x1b]8;;\x1b\\\n";
  const BeneathScreen s = FromTmuxCapture(capture, 0, 0);
  std::string row(reinterpret_cast<const char*>(s.Cells.data()), 2 * 40);
  std::string glyphs;
  for (std::size_t i = 0; i < row.size(); i += 2) glyphs += row[i];
  // wide: '?' and a blank; e + combining acute: e acute; umlauts and sharp s; double lines;
  // heavy and rounded lines as light ones; the euro sign has no look-alike; quotes; A acute as
  // A; a hyperlink's text without the link
  EXPECT_EQ(glyphs, "? x|\x82|\x84\x94\x81\xE1|\xC9\xCD\xBB|\xDA\xC4\xBF|\xDA\xD9|?|\"q\"|A|L" +
                        std::string(40 - 31, ' '));
}

TEST(ScreenBeneathTmux, OnlyTheTopLeftOfALargerPaneAndTheCursorInside) {
  std::string capture;
  for (int y = 0; y < 30; ++y)
    capture += std::string(79, static_cast<char>('a' + y % 26)) + "XYZ\n";
  const BeneathScreen s = FromTmuxCapture(capture, 120, 40);
  ExpectCells(s, {{78, 0, 'a', 0x07}, {79, 0, 'X', 0x07}, {0, 1, 'b', 0x07}, {79, 24, 'X', 0x07}});
  EXPECT_EQ(s.CursorColumn, 79);
  EXPECT_EQ(s.CursorRow, 24);
  const BeneathScreen shorter = FromTmuxCapture("ab\ncd", 1, 1);
  ExpectCells(shorter, {{1, 1, 'd', 0x07}, {2, 1, ' ', 0x07}, {0, 24, ' ', 0x07}});
  EXPECT_EQ(shorter.CursorColumn, 1);
}

TEST(ScreenBeneathHardcopy, TextInLightGreyEachByteALatin1Character) {
  // As screen writes it: the low byte of each character, so "╔═╗" arrives as "TPW" and "▀"
  // (2580h) as a C1 byte.
  const BeneathScreen s = FromHardcopy("hello \xE4\xDF TPW\n  x\x80\n  \n\n");
  ExpectCells(s, {{0, 0, 'h', 0x07},
                  {6, 0, 0x84, 0x07},
                  {7, 0, 0xE1, 0x07},
                  {9, 0, 'T', 0x07},
                  {2, 1, 'x', 0x07},
                  {3, 1, '?', 0x07},
                  {4, 1, ' ', 0x07}});
  // The cursor where the shell put it to start the program: after the last row with text.
  EXPECT_EQ(s.CursorColumn, 0);
  EXPECT_EQ(s.CursorRow, 2);
  EXPECT_EQ(FromHardcopy("\n\n").CursorRow, 0);
  std::string full;
  for (int y = 0; y < 25; ++y) full += "$\n";
  EXPECT_EQ(FromHardcopy(full).CursorRow, 24);
}

std::string VcsaImage(int rows, int columns, int x, int y) {
  std::string image{static_cast<char>(rows), static_cast<char>(columns), static_cast<char>(x),
                    static_cast<char>(y)};
  for (int i = 0; i < rows * columns; ++i) {
    image += static_cast<char>(i == 0 ? 0xC9 : 'A' + i % 26);
    image += static_cast<char>(i == 1 ? 0x9F : 0x1E);
  }
  return image;
}

std::string Utf32(const std::u32string& text) {
  std::string bytes(text.size() * 4, '\0');
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

TEST(ScreenBeneathConsole, CellsAndCursorAsTheConsoleHoldsThem) {
  // 30 rows of 100 columns: the top-left 80 x 25 is taken; the attributes are the PC's own.
  const BeneathScreen s = *FromVcsa(VcsaImage(30, 100, 90, 3), "");
  ExpectCells(s, {{0, 0, 0xC9, 0x1E},
                  {1, 0, 'B', 0x9F},
                  {79, 0, 'A' + 79 % 26, 0x1E},
                  {0, 1, 'A' + 100 % 26, 0x1E},
                  {79, 24, 'A' + (24 * 100 + 79) % 26, 0x1E}});
  EXPECT_EQ(s.CursorColumn, 79);
  EXPECT_EQ(s.CursorRow, 3);

  // The characters from vcsu where there is one, as code page 437 bytes.
  const std::optional<BeneathScreen> withUnicode =
      FromVcsa(VcsaImage(1, 4, 2, 0), Utf32(std::u32string(U"\u2554\u00e4\u20ac\0", 4)));
  ASSERT_TRUE(withUnicode);
  const BeneathScreen& u = *withUnicode;
  ExpectCells(u, {{0, 0, 0xC9, 0x1E}, {1, 0, 0x84, 0x9F}, {2, 0, '?', 0x1E}, {3, 0, ' ', 0x1E}});
  EXPECT_EQ(u.CursorColumn, 2);

  for (const auto& [vcsa, vcsu] :
       std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                        {VcsaImage(2, 3, 0, 0).substr(0, 9), ""},
                                                        {VcsaImage(0, 80, 0, 0), ""},
                                                        {VcsaImage(1, 4, 0, 0), Utf32(U"ab")}})
    EXPECT_FALSE(FromVcsa(vcsa, vcsu)) << vcsa.size() << " " << vcsu.size();
}

// --- The readers, on fake tools --------------------------------------------------------------

class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    Sources.Path = Dir.Path() + "/bin";
    mkdir(Sources.Path.c_str(), 0755);
    Sources.Tty = "/dev/pts/7";
    Sources.Devices = Dir.Path() + "/dev";
    mkdir(Sources.Devices.c_str(), 0755);
    Sources.TempDir = Dir.Path() + "/tmp";
    mkdir(Sources.TempDir.c_str(), 0700);
  }
  // A tool on the path: a shell script that logs its arguments, one per line, then runs body.
  void Tool(const std::string& name, const std::string& body) {
    const std::string path = Sources.Path + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> " << Log()
                        << "\necho -- >> " << Log() << "\n"
                        << body << "\n";
    chmod(path.c_str(), 0755);
  }
  void InTmux() {
    Sources.Tmux = "/tmp/tmux-0/default,123,0";
    Sources.TmuxPane = "%3";
  }
  void InScreen() {
    Sources.Sty = "4242.pts-1.host";
    Sources.Window = "2";
  }
  std::string Log() const { return Dir.Path() + "/log"; }
  std::string Logged() const {
    std::ifstream in(Log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::optional<BeneathScreen> Read() {
    const auto start = std::chrono::steady_clock::now();
    std::optional<BeneathScreen> screen = ReadScreenBeneath(Sources);
    Took = std::chrono::steady_clock::now() - start;
    return screen;
  }
  TempDir Dir;
  BeneathSources Sources;
  std::chrono::duration<double> Took{};
};

const std::string TmuxArguments =
    "display-message\n-p\n-t\n%3\n#{cursor_x} #{cursor_y} #{pane_tty}\n;\ncapture-pane\n-p\n-e\n"
    "-N\n-t\n%3\n--\n";

TEST_F(Readers, TmuxPaneOfThisTerminal) {
  InTmux();
  Tool("tmux", "printf '3 4 /dev/pts/7\\n\\033[31mhi\\n'");
  std::optional<BeneathScreen> s = Read();
  ASSERT_TRUE(s);
  ExpectCells(*s, {{0, 0, 'h', 0x04}, {1, 0, 'i', 0x04}, {2, 0, ' ', 0x07}});
  EXPECT_EQ(s->CursorColumn, 3);
  EXPECT_EQ(s->CursorRow, 4);
  EXPECT_EQ(Logged(), TmuxArguments);
}

// A pane of another terminal: the program runs in a screen inside tmux, the innermost counts.
TEST_F(Readers, ScreenInsideTmuxIsTheInnermost) {
  InTmux();
  InScreen();
  Tool("tmux", "printf '3 4 /dev/pts/2\\nfrom tmux\\n'");
  Sources.Rows = 3;
  Tool("screen", "for f; do :; done; printf 'from screen\\n\\n\\n' > \"$f\"");
  std::optional<BeneathScreen> s = Read();
  ASSERT_TRUE(s);
  ExpectCells(*s, {{0, 0, 'f', 0x07}, {5, 0, 's', 0x07}});
  EXPECT_EQ(s->CursorColumn, 0);
  EXPECT_EQ(s->CursorRow, 1);
  // The hardcopy of the window the program runs in, into a private directory.
  const std::string asked =
      TmuxArguments + "-S\n4242.pts-1.host\n-p\n2\n-X\nhardcopy\n" + Sources.TempDir + "/quorvale-";
  const std::string log = Logged();
  EXPECT_EQ(log.substr(0, asked.size()), asked);
  EXPECT_EQ(log.substr(log.size() - 13), "/hardcopy\n--\n");
  EXPECT_TRUE(std::filesystem::is_empty(Sources.TempDir));  // the hardcopy is gone
}

// Every failure, hang or surprise of a tool: nothing, within the deadline, the tool ended.
TEST_F(Readers, AToolThatFailsHangsOrBabblesGivesNothingInTime) {
  const std::string ok = "printf '0 0 /dev/pts/7\\nhi\\n'";
  struct Case {
    const char* What;
    std::string Body;
  };
  for (const Case& c : {
           Case{"fails", ok + "; exit 1"},
           Case{"hangs", "sleep 10"},
           Case{"hangs after its output", ok + "; sleep 10"},
           Case{"leaves a process behind", "sleep 10 & " + ok},
           Case{"prints garbage", "head -c 3000 /dev/urandom | tr -d '\\n'"},
           Case{"prints a bad first line", "printf 'x 0 /dev/pts/7\\nhi\\n'"},
           Case{"prints no terminal", "printf '0 0\\nhi\\n'"},
           Case{"prints too much", "printf '0 0 /dev/pts/7\\n'; head -c 2000000 /dev/zero"},
           Case{"is not executable", ok},
       }) {
    SCOPED_TRACE(c.What);
    InTmux();
    InScreen();  // never asked: tmux has answered for this terminal, or failed to
    Tool("tmux", c.Body);
    Tool("screen", "for f; do :; done; echo > \"$f\"");
    if (std::string(c.What) == "is not executable") chmod((Sources.Path + "/tmux").c_str(), 0644);
    EXPECT_FALSE(Read());
    EXPECT_LT(Took.count(), 1.0);
    EXPECT_EQ(Logged().find("-S\n"), std::string::npos);
    std::remove(Log().c_str());
  }
  // No screen on the path; a screen whose hardcopy never comes, or never complete.
  Sources.Tmux.clear();
  std::remove((Sources.Path + "/screen").c_str());
  EXPECT_FALSE(Read());
  Sources.Rows = 25;
  Tool("screen", "exit 0");
  EXPECT_FALSE(Read());
  EXPECT_LT(Took.count(), 1.0);
  Tool("screen", "for f; do :; done; printf 'one row\\n' > \"$f\"");
  EXPECT_FALSE(Read());
  EXPECT_LT(Took.count(), 1.0);
  EXPECT_TRUE(std::filesystem::is_empty(Sources.TempDir));
}

TEST_F(Readers, TheConsoleInUse) {
  Sources.Tty = "/dev/tty3";
  EXPECT_FALSE(Read());  // not readable
  std::ofstream(Sources.Devices + "/vcsa3") << VcsaImage(25, 80, 4, 5);
  std::optional<BeneathScreen> s = Read();
  ASSERT_TRUE(s);
  ExpectCells(*s, {{0, 0, 0xC9, 0x1E}, {1, 0, 'B', 0x9F}});
  EXPECT_EQ(s->CursorColumn, 4);
  std::ofstream(Sources.Devices + "/vcsu3") << Utf32(std::u32string(25 * 80, U'\u00fc'));
  s = Read();
  ASSERT_TRUE(s);
  ExpectCells(*s, {{0, 0, 0x81, 0x1E}, {1, 0, 0x81, 0x9F}});
  // Not a console: a pseudo-terminal, a console's name that is none, no terminal at all.
  for (const char* tty : {"/dev/pts/3", "/dev/tty03", "/dev/tty", "/dev/tty64", ""}) {
    Sources.Tty = tty;
    std::ofstream(Sources.Devices + "/vcsa" +
                  std::string(tty).substr(std::min<std::size_t>(8, std::string(tty).size())))
        << VcsaImage(25, 80, 0, 0);
    EXPECT_FALSE(Read()) << tty;
  }
}

}  // namespace
}  // namespace quorvale
