// The terminal host without a terminal: the choices it makes from what terminfo says, the
// strings that take the terminal over and give it back, and what it does when the
// screen cannot be had. Its rules on a terminal are tested on a fake one (TerminalHostRules_test),
// its signal paths on a pseudo-terminal (TtySignals_test), the whole of it end to end.
#include "terminal/TerminalHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "terminal/ColorChoice.h"
#include "terminal/EscapeStrings.h"
#include "terminal/GnuScreen.h"
#include "terminal/KeyDecoder.h"
#include "terminal/TtyTerminfo.h"

namespace quorvale {
namespace {

TEST(TerminalHostTest, ColourLevelFromTerminfoAndTheEnvironment) {
  struct Case {
    int Colors;
    bool Direct;  // terminfo's RGB or Tc
    ColorEnvironment Env;
    ColorLevel Level;
  } cases[] = {
      {256, false, {"screen-256color"}, ColorLevel::Sixteen},
      {16, false, {"rxvt-16color"}, ColorLevel::Sixteen},
      {8, false, {"xterm"}, ColorLevel::Sixteen},  // every xterm-like emulator shows 16
      {8, false, {"linux"}, ColorLevel::Eight},
      {8, false, {"screen"}, ColorLevel::Eight},
      {15, false, {"weird"}, ColorLevel::Eight},
      {-1, false, {"vt100"}, ColorLevel::Monochrome},
      {2, false, {"vt220"}, ColorLevel::Monochrome},
      {-1, false, {"xterm-mono"}, ColorLevel::Monochrome},  // an entry without colours
      // Direct colour, said by the emulator or by the entry.
      {256, false, {"xterm-256color", "truecolor"}, ColorLevel::Direct},
      {8, false, {"xterm", "24bit"}, ColorLevel::Direct},
      {8, false, {"linux", "truecolor"}, ColorLevel::Direct},
      {256, false, {"xterm-256color", "yes"}, ColorLevel::Sixteen},
      {256, false, {"xterm-256color", "TrueColor"}, ColorLevel::Sixteen},
      {0x1000000, true, {"xterm-direct"}, ColorLevel::Direct},
      // The terminal's own palette on request, and monochrome.
      {256, false, {"xterm-256color", "truecolor", "terminal"}, ColorLevel::Sixteen},
      {0x1000000, true, {"xterm-direct", "", "terminal"}, ColorLevel::Sixteen},
      {8, false, {"screen", "truecolor", "terminal"}, ColorLevel::Eight},
      {256, false, {"xterm-256color", "truecolor", "vga"}, ColorLevel::Direct},
      {256, false, {"xterm-256color", "truecolor", "", "1"}, ColorLevel::Monochrome},
      {256, false, {"xterm-256color", "", "", "yes"}, ColorLevel::Monochrome},
      {-1, false, {"xterm-mono", "truecolor"}, ColorLevel::Monochrome},
      // GNU screen inherits the COLORTERM of the terminal it runs in, yet shows no RGB.
      {8, false, {"screen", "truecolor", "", "", true}, ColorLevel::Eight},
      {256, false, {"screen-256color", "24bit", "", "", true}, ColorLevel::Sixteen},
      {256, true, {"screen-256color", "", "", "", true}, ColorLevel::Direct},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseColorLevel(c.Colors, c.Direct, c.Env), c.Level)
        << c.Env.Term << " " << c.Colors << " " << c.Env.ColorTerm << " " << c.Env.Palette << " "
        << c.Env.NoColor;
}

// GNU screen counts where its process (first in $STY) is an ancestor, nearer than the tmux
// server of $TMUX: a tmux started inside screen keeps $STY in its panes, and so does a terminal
// started from screen. Where the ancestors cannot be read, $STY decides alone.
TEST(TerminalHostTest, GnuScreenOnlyWhereItIsTheInnermostAncestor) {
  const std::string self = std::to_string(getpid()), parent = std::to_string(getppid());
  struct Case {
    const char* Name;
    std::string Sty, Tmux;
    bool NoSty, NoTmux;
    pid_t From;
    bool Inside;
  } cases[] = {
      {"screen is this process", self + ".pts-1.host", "", false, true, getpid(), true},
      {"screen is the parent", parent + ".pts-1.host", "", false, true, getpid(), true},
      {"no STY", "", "", true, true, getpid(), false},
      {"empty STY", "", "", false, true, getpid(), false},
      {"screen no ancestor", "99999999.pts-1.host", "", false, true, getpid(), false},
      {"tmux inside screen", parent + ".pts-1.host", "/tmp/tmux-0/default," + self + ",0", false,
       false, getpid(), false},
      {"screen inside tmux", self + ".pts-1.host", "/tmp/tmux-0/default," + parent + ",0", false,
       false, getpid(), true},
      {"tmux elsewhere", parent + ".pts-1.host", "/tmp/tmux-0/default,99999999,0", false, false,
       getpid(), true},
      {"ancestors unknown", "1.pts-1.host", "", false, true, 99999998, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(InsideGnuScreen(c.NoSty ? nullptr : c.Sty.c_str(),
                              c.NoTmux ? nullptr : c.Tmux.c_str(), c.From),
              c.Inside);
  }
}

// Every private mode the take-over switches is switched back, the alternate screen last, so
// the terminal shows what it showed before with its own cursor and wrapping.
TEST(TerminalHostTest, GiveBackUndoesEveryModeOfTheTakeOver) {
  std::regex mode("\x1b\\[\\?([0-9]+)([hl])");
  auto modes = [&](std::string_view text) {
    std::vector<std::pair<std::string, char>> found;
    std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), mode); it != std::sregex_iterator();
         ++it)
      found.emplace_back((*it)[1].str(), (*it)[2].str()[0]);
    return found;
  };
  auto taken = modes(TakeOverSequence);
  auto given = modes(GiveBackSequence);
  ASSERT_FALSE(taken.empty());
  for (auto [number, state] : taken) {
    char undo = state == 'h' ? 'l' : 'h';
    EXPECT_NE(std::find(given.begin(), given.end(), std::pair(number, undo)), given.end())
        << "mode " << number;
  }
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given.back(), std::pair(std::string("1049"), 'l'));
  EXPECT_NE(GiveBackSequence.find("\x1b[0m"), std::string_view::npos);  // attributes reset
}

// A terminal that sends its editing keys' terminfo strings only in keypad-transmit mode: the
// entry gives the strings that switch that mode, and its Delete is Delete in both modes.
TEST(TerminalHostTest, KeypadModeOfATerminalThatNeedsIt) {
  TerminalCaps caps = QueryTerminfo("st-256color", STDOUT_FILENO);
  ASSERT_TRUE(caps.Known) << "the entry comes with ncurses-term";
  EXPECT_EQ(caps.KeypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(caps.KeypadOff, "\x1b[?1l\x1b>");
  EXPECT_EQ(TakeOverString(caps.KeypadOn), std::string(TakeOverSequence) + caps.KeypadOn);
  EXPECT_EQ(GiveBackString(caps.KeypadOff), caps.KeypadOff + std::string(GiveBackSequence));
  KeyDecoder::Options options;
  options.TerminalKeys = caps.Keys;
  KeyDecoder decoder(options);
  std::vector<KeyEvent> keys;
  decoder.Feed("\x1b[3~\x1b[P\x1b[2~\x1b[4h\x1b[1~\x1b[4~\x1bOP", 0, keys);
  std::vector<uint8_t> scans;
  for (const KeyEvent& key : keys) scans.push_back(key.Scan);
  EXPECT_EQ(scans, (std::vector<uint8_t>{83, 83, 82, 82, 71, 79, 59}));
}

// Padding in a terminfo string is a delay, never text to send; anything else stays as it is.
TEST(TerminalHostTest, TerminfoPaddingIsNeverSent) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"\x1b[?1h\x1b=$<10/>", "\x1b[?1h\x1b="},
      {"$<5>\x1b=", "\x1b="},
      {"\x1b[?1l$<2.5*>\x1b>$<3*/>", "\x1b[?1l\x1b>"},
      {"a$<.5>b", "ab"},
      {"$<>", "$<>"},  // no number: not padding
      {"$<5", "$<5"},
      {"$<x>", "$<x>"},
      {"$5>", "$5>"},
      {"cost $<10", "cost $<10"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutPadding(c.In), c.Out) << c.In;

  // An entry whose keypad strings are padded.
  TerminalCaps caps = QueryTerminfo("wy75ap", STDOUT_FILENO);
  ASSERT_TRUE(caps.Known) << "the entry comes with ncurses-term";
  EXPECT_EQ(caps.KeypadOn, "\x1b[?1h\x1b=");
  EXPECT_EQ(caps.KeypadOff, "\x1b[?1l\x1b>");
}

// Runs fn with a file descriptor captured; returns what was written to it.
std::string Captured(int fd, const std::function<void()>& fn) {
  char path[] = "/tmp/quorvale-capture-XXXXXX";
  int file = mkstemp(path);
  EXPECT_GE(file, 0);
  unlink(path);
  int saved = dup(fd);
  dup2(file, fd);
  fn();
  dup2(saved, fd);
  close(saved);
  std::string text;
  char buffer[512];
  ssize_t n;
  lseek(file, 0, SEEK_SET);
  while ((n = read(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(file);
  return text;
}

class NoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* term = std::getenv("TERM");
    if (term) SavedTerm = term;
    HadTerm = term != nullptr;
    setenv("TERM", "dumb", 1);
  }
  void TearDown() override {
    if (HadTerm)
      setenv("TERM", SavedTerm.c_str(), 1);
    else
      unsetenv("TERM");
  }
  std::string SavedTerm;
  bool HadTerm = false;
};

TEST_F(NoTerminal, ArgumentsAsTypedAndOwnPathResolved) {
  char name[] = "quorvale", a[] = "/T12:00:00", b[] = "grüß";
  char* argv[] = {name, a, b, nullptr};
  TerminalHost host(3, argv);
  EXPECT_EQ(host.Arguments(), (std::vector<std::string>{"/T12:00:00", "grüß"}));
  char resolved[4096];
  ASSERT_NE(realpath("/proc/self/exe", resolved), nullptr);
  EXPECT_EQ(host.OwnPath(), resolved);
  EXPECT_EQ(host.OwnPath().front(), '/');
}

// Before the screen is needed, console text is ordinary output in UTF-8, so it can be piped;
// the PC can be drawn on without a terminal; the first question for a key needs one, and a
// screen that cannot be had is one line on standard error and exit code 1; the console still
// works afterwards.
TEST_F(NoTerminal, ConsoleTextBeforeTheScreenAndTheFailureToGetIt) {
  char name[] = "quorvale";
  char* argv[] = {name, nullptr};
  TerminalHost host(1, argv);
  std::string out = Captured(STDOUT_FILENO, [&] { host.ConsoleWrite("Men\x81 \xC9\xCD\xBB\n"); });
  EXPECT_EQ(out, "Menü ╔═╗\n");

  int code = -1;
  std::string err = Captured(STDERR_FILENO, [&] {
    host.Pc.VideoMemory(ColorSegment)[0] = 'Q';
    host.Pc.SetCursorShape(0x0607);
    host.Pc.GotoXY(3, 3);
    try {
      host.KeyWaiting();
    } catch (const ProgramExit& e) {
      code = e.Code;
    }
  });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(err.starts_with("quorvale: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n');

  // Nor a key read; the reason is not repeated.
  err = Captured(STDERR_FILENO, [&] { EXPECT_THROW(host.ReadKey(), ProgramExit); });
  EXPECT_EQ(err, "");
  out = Captured(STDOUT_FILENO, [&] {
    host.ConsoleWrite("unknown parameter: /X\n");
    host.Finish();
  });
  EXPECT_EQ(out, "unknown parameter: /X\n");
}

TEST(TerminalHostTest, TimeOfDayIsLocalTime) {
  const char* tz = std::getenv("TZ");
  std::string savedTz = tz ? tz : "";
  char name[] = "quorvale";
  char* argv[] = {name, nullptr};
  for (int attempt = 0; attempt < 3; ++attempt) {
    setenv("TZ", "UTC0", 1);
    TerminalHost utc(1, argv);
    TimeOfDay atUtc = utc.GetTime();
    setenv("TZ", "QRV-5:30", 1);  // five and a half hours east
    TerminalHost east(1, argv);
    TimeOfDay atEast = east.GetTime();
    int utcMinutes = atUtc.Hour * 60 + atUtc.Minute;
    int eastMinutes = atEast.Hour * 60 + atEast.Minute;
    if ((eastMinutes - utcMinutes + 1440) % 1440 == 330) {
      EXPECT_LT(atEast.Hundredths, 100);
      break;
    }
    ASSERT_LT(attempt, 2) << "a minute boundary each time is not chance";
  }
  if (tz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace quorvale
