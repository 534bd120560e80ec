// The real program in tmux: saving into its own file, the setup menu, the help, the colours.
#include <gtest/gtest.h>

#include <string>

#include "Tmux.h"

namespace quorvale::e2e {
namespace {

// The configuration block at the end of a program file.
std::string Block(const std::string& program) {
  // The block is the file's last 229 bytes. A file that is shorter, or that cannot be read whole
  // while a save is under way, must not give a partial block, so the result is then empty.
  std::string file = ReadFile(program);
  return file.size() >= 229 ? file.substr(file.size() - 229) : std::string();
}

// The cast keeps values from 0x80 up positive where char is signed. An offset beyond the block, or
// an empty block, makes at() throw, which fails the test instead of reading past the end.
uint8_t Byte(const std::string& block, std::size_t offset) {
  return static_cast<uint8_t>(block.at(offset));
}

// The name may stand anywhere on the screen, so this also holds while the setup menu shows it in
// its name field. A test that waits for a menu to close has to check that the title is gone as
// well.
bool BoardShown(const Screen& s) { return s.Contains("Aschaffenburg"); }

// Polls t.Program's file, because a save happens in another process: 100 tries 50 ms apart, so
// about 5 s before it gives up with false.
bool WaitForByte(Tmux& t, std::size_t offset, uint8_t value) {
  for (int i = 0; i < 100; ++i) {
    std::string b = Block(t.Program);
    // The size is checked first, since Byte would throw on the empty string Block gives for a
    // short file.
    if (b.size() == 229 && Byte(b, offset) == value) return true;
    usleep(50000);
  }
  return false;
}

TEST(SelfStorage, F3SwitchesTheLanguageAndTheNextStartShowsIt) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  // Read before F3 is pressed, as the reference for the comparison after the save.
  std::string before = ReadFile(t.Program);
  // Offset 209 holds the language: 0 while the hints are German, 1 after F3 has switched to
  // English.
  EXPECT_EQ(Byte(Block(t.Program), 209), 0);
  t.Keys({"F3"});
  ASSERT_TRUE(WaitForByte(t, 209, 1));
  std::string after = ReadFile(t.Program);
  ASSERT_EQ(before.size(), after.size());
  // Only the integrity record and the block differ.
  EXPECT_EQ(before.substr(0, before.size() - 233), after.substr(0, after.size() - 233));
  // The board is not redrawn: the German hint stays.
  EXPECT_EQ(t.Capture().Text(3, 22, 12), "<F1> = Hilfe");
  // The board discards what was typed while it dealt with F3: Enter once it asks again.
  t.Press({"Enter"});
  ASSERT_EQ(t.WaitExit(), 0);

  t.StartProgram(t.Program, {});
  ASSERT_TRUE(t.WaitFor([](const Screen& s) { return s.Text(3, 22, 11) == "<F1> = Help"; }))
      << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
  // The ? is quoted so that the shell does not expand it as a file name pattern.
  EXPECT_EQ(Shell(Quote(t.Program) + " '?' </dev/null 2>/dev/null").substr(0, 16),
            "Quorvale  1.1   ");
}

TEST(SelfStorage, ACopyElsewhereUnderAnotherNameKeepsItsOwnConfiguration) {
  Tmux t;
  const std::string first = t.Program;
  Shell("cp " + Quote(BuiltProgram()) + " " + Quote(first));
  const std::string other = t.Dir + "/elsewhere/worldclock";
  // The second copy is made before either has run, so both begin with the same configuration.
  Shell("mkdir " + Quote(t.Dir + "/elsewhere") + " && cp " + Quote(first) + " " + Quote(other));
  t.StartProgram(other, {});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Keys({"F3"});
  // WaitForByte cannot serve here: it reads t.Program, which is still the first copy.
  for (int i = 0; i < 100 && Byte(Block(other), 209) != 1; ++i) usleep(50000);
  EXPECT_EQ(Byte(Block(other), 209), 1);
  t.Press({"Enter"});
  ASSERT_EQ(t.WaitExit(), 0);
  EXPECT_EQ(Byte(Block(first), 209), 0);  // the first copy is untouched
  t.StartProgram(first, {});
  ASSERT_TRUE(t.WaitFor([](const Screen& s) { return s.Text(3, 22, 12) == "<F1> = Hilfe"; }))
      << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(SetupMenu, RenameWithAnUmlautAndFourClocksSurviveARestart) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Keys({"F2"});
  ASSERT_TRUE(t.WaitForText(" Quorvale Setup ")) << t.Capture().Dump();
  Screen menu = t.Capture();
  EXPECT_EQ(menu.Text(13, 5, 9), "Stadtname");
  EXPECT_EQ(menu.Text(13, 6, 20), "Aschaffenburg       ");

  // The popup: frame, title and marks, and the shadow darkening the board beneath.
  EXPECT_EQ(menu.Text(5, 2, 1), "╔");
  EXPECT_EQ(menu.Text(33, 2, 18), "╡ Quorvale Setup ╞");
  EXPECT_EQ(menu.Text(78, 20, 1), "╝");
  EXPECT_EQ(menu.At(5, 2).Fg, AnsiIndex(1));
  EXPECT_EQ(menu.At(40, 2).Fg, AnsiIndex(7));
  // The frame ends at column 78 and row 20, so the shadow is the two columns to its right, from
  // row 3 on, and row 21 below it.
  for (auto [x, y] : {std::pair{79, 10}, std::pair{80, 3}, std::pair{40, 21}, std::pair{80, 21}}) {
    EXPECT_TRUE(t.ShowsForeground(menu.At(x, y), 8)) << x << "," << y;
    EXPECT_EQ(menu.At(x, y).Bg, 0) << x << "," << y;
  }

  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitForEditor()) << t.Capture().Dump();
  t.Literal("München");
  t.WaitIdle();
  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitFor([](const Screen& s) { return s.Text(13, 6, 7) == "München"; }))
      << t.Capture().Dump();
  // Nine steps down lead from the first city's name to the number of clocks; a tenth would reach
  // the display duration.
  for (int i = 0; i < 9; ++i) t.Press({"Down"});
  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitForEditor()) << t.Capture().Dump();
  t.Literal("4");
  t.WaitIdle();
  t.Press({"Enter", "Escape"});
  // Four clocks of width 12, the board from column 22 to 54 and row 5 to 19.
  ASSERT_TRUE(t.WaitFor([](const Screen& s) {
    return s.Text(26, 7, 7) == "München" && s.Text(22, 5, 1) == "╔";
  })) << t.Capture().Dump();
  Screen board = t.Capture();
  EXPECT_EQ(board.Text(54, 19, 1), "╝");
  EXPECT_FALSE(board.Contains("Peking"));

  std::string block = Block(t.Program);
  // Byte 0 is the length of the name. Had the typing only overwritten the first letters of the
  // 13-letter Aschaffenburg, it would still be 13.
  EXPECT_EQ(Byte(block, 0), 7);
  // The file keeps one byte per character in the program's code page, ü being 0x81; in UTF-8 the
  // name would take 8 bytes. The escape ends before the n, which is no hex digit.
  EXPECT_EQ(block.substr(1, 7), "M\x81nchen");
  EXPECT_EQ(Byte(block, 207), 4);
  t.Keys({"Enter"});
  ASSERT_EQ(t.WaitExit(), 0);

  t.StartProgram(t.Program, {});
  EXPECT_TRUE(t.WaitFor([](const Screen& s) { return s.Text(26, 7, 7) == "München"; }))
      << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

// The editing keys as the terminal sends them in keypad-transmit mode: Delete removes the
// first character, Insert opens a gap, typing overwrites it.
TEST(SetupMenu, DeleteAndInsertInTheFieldEditor) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Keys({"F2"});
  ASSERT_TRUE(t.WaitForText(" Quorvale Setup ")) << t.Capture().Dump();
  EXPECT_EQ(t.Format("#{keypad_cursor_flag}#{keypad_flag}"), "11");
  t.Press({"Enter", "DC"});
  // All 20 columns of the field are compared, so the blanks at its end count too: 12 letters and 8
  // blanks after Delete, one blank fewer after Insert.
  EXPECT_TRUE(t.WaitFor([](const Screen& s) {
    return s.Text(13, 6, 20) == "schaffenburg        ";
  })) << t.Capture().Dump();
  t.Press({"IC"});
  EXPECT_TRUE(t.WaitFor([](const Screen& s) {
    return s.Text(13, 6, 20) == " schaffenburg       ";
  })) << t.Capture().Dump();
  t.Literal("X");
  t.WaitIdle();
  t.Press({"Enter"});
  EXPECT_TRUE(t.WaitFor([](const Screen& s) {
    return s.Text(13, 6, 20) == "Xschaffenburg       ";
  })) << t.Capture().Dump();
  EXPECT_FALSE(t.Capture().Contains(" Quorvale  Hilfe "));  // Delete did not open the help
  t.Press({"Escape"});
  ASSERT_TRUE(t.WaitForText("Xschaffenburg")) << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Help, AnyKeyClosesF3SwitchesTheLanguage) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Keys({"F1"});
  ASSERT_TRUE(t.WaitForText(" Quorvale  Hilfe ")) << t.Capture().Dump();
  EXPECT_EQ(t.Capture().Text(9, 6, 19), "QUORVALE zeigt lauf");
  t.Literal("x");
  t.WaitIdle();
  // A bare "Hilfe" would also match the board's own hint, <F1> = Hilfe.
  ASSERT_TRUE(t.WaitFor([](const Screen& s) {
    return !s.Contains("Hilfe ") && s.Contains("Aschaffenburg");
  })) << t.Capture().Dump();
  EXPECT_TRUE(t.Running());

  t.Keys({"F1"});
  ASSERT_TRUE(t.WaitForText(" Quorvale  Hilfe ")) << t.Capture().Dump();
  t.Keys({"F3"});
  ASSERT_TRUE(t.WaitForText(" Quorvale  help ")) << t.Capture().Dump();
  EXPECT_EQ(t.Capture().Text(9, 6, 24), "QUORVALE continuously di");
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitFor(
      [](const Screen& s) { return !s.Contains(" help ") && s.Contains("Aschaffenburg"); }));
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(Byte(Block(t.Program), 209), 0);  // the help does not save
  t.Keys({"F10"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(ColourMenu, NewNameColourOnTheBoardAndInTheFile) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Keys({"F4"});
  ASSERT_TRUE(t.WaitForText(" Quorvale Farbmenu ")) << t.Capture().Dump();
  EXPECT_EQ(t.Capture().Text(10, 6, 19), " Schriftfarbe      ");
  t.Press({"Right", "Escape"});
  // Background in the high half, foreground in the low: Right takes the name from yellow (14) to
  // white (15) on blue (1), and 1 * 16 + 15 is 0x1F.
  ASSERT_TRUE(WaitForByte(t, 220, 0x1F));
  ASSERT_TRUE(t.WaitFor([&t](const Screen& s) {
    return s.Text(7, 3, 13) == "Aschaffenburg" && t.ShowsForeground(s.At(7, 3), 15);
  })) << t.Capture().Dump();
  EXPECT_EQ(t.Capture().At(7, 3).Bg, AnsiIndex(1));
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(SetupMenu, DisplayDurationEndsTheBoardByItself) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Press({"F2"});
  ASSERT_TRUE(t.WaitForText(" Quorvale Setup ")) << t.Capture().Dump();
  for (int i = 0; i < 10; ++i) t.Press({"Down"});
  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitForEditor()) << t.Capture().Dump();
  t.Literal("5");
  t.WaitIdle();
  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitFor([](const Screen& s) { return s.Text(28, 16, 3) == "  5"; }))
      << t.Capture().Dump();
  t.Keys({"Escape"});
  // The 3 s below must not begin while the menu is still open, or they would cover less of the
  // countdown.
  ASSERT_TRUE(t.WaitFor([](const Screen& s) { return !s.Contains("Quorvale Setup"); }));
  // The countdown starts when the menu is left: still there after 3 s, gone by 7 s.
  usleep(3000000);
  EXPECT_TRUE(t.Running());
  EXPECT_EQ(t.WaitExit(4), 0);
  EXPECT_EQ(Byte(Block(t.Program), 208), 5);
}

TEST(SetupMenu, StartedWithTheSetupSwitch) {
  Tmux t;
  t.Start({"/c"});
  ASSERT_TRUE(t.WaitForText(" Quorvale Setup ")) << t.Capture().Dump();
  t.Keys({"Escape"});
  // Both conditions are needed, as the menu shows the city's name itself.
  ASSERT_TRUE(t.WaitFor([](const Screen& s) {
    return !s.Contains("Quorvale Setup") && s.Contains("Aschaffenburg");
  }));
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

}  // namespace
}  // namespace quorvale::e2e
