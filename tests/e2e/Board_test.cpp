// The real program in tmux: texts and exit codes, the board, the keys, the terminal put back.
#include <gtest/gtest.h>

#include <glob.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Tmux.h"

namespace quorvale::e2e {
namespace {

const std::string GermanUsage =
    "Quorvale  1.1   \n\nQuorvale [/C] [/T01:02:03]\n"
    "          /C ruft direkt das Konfigurationsmenü\n"
    "          /T alternative Zeit für GMT-Offset 0 (default Systemzeit)\n"
    "Im Programm Setup über F2 und Hilfe über F1\n";

TEST(Texts, UsageAndErrorLineWithoutATerminal) {
  std::string p = Quote(BuiltProgram());
  int status = 0;
  EXPECT_EQ(Shell(p + " '?' </dev/null 2>/dev/null", &status), GermanUsage);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(Shell(p + " /H </dev/null 2>/dev/null | cat", &status), GermanUsage);
  EXPECT_EQ(Shell(p + " /t1x:00:00 </dev/null 2>/dev/null", &status),
            GermanUsage + "unbekannter Parameter: /t1x:00:00\n");
  EXPECT_EQ(status, 254);
  // Typed characters are shown as typed, control characters as glyphs.
  EXPECT_EQ(Shell(p + " $(printf '/\\033[2J\\001München') </dev/null 2>/dev/null", &status),
            GermanUsage + "unbekannter Parameter: /←[2J☺München\n");
  EXPECT_EQ(status, 254);
  // A character the code page lacks is shown as typed, too.
  EXPECT_EQ(Shell(p + " /€ </dev/null 2>/dev/null", &status),
            GermanUsage + "unbekannter Parameter: /€\n");
}

TEST(Texts, NoUsableTerminalIsOneLineAndExitCodeOne) {
  std::string p = Quote(BuiltProgram());
  for (const std::string& env :
       {std::string(""), std::string("TERM=dumb "), std::string("env -u TERM "),
        std::string("TERM=no-such-terminal ")}) {
    int status = 0;
    std::string err = Shell(env + p + " </dev/null 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 1) << env;
    ASSERT_FALSE(err.empty()) << env;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << env << err;
  }
}

// Under address-space limits around what the program needs to start: either the system's
// loader refuses it (127) or the program says in one line why it ends (1); it never aborts.
TEST(Texts, TooLittleMemoryIsOneLineAndExitCodeOne) {
  std::string p = Quote(BuiltProgram());
  bool outOfMemory = false;
  for (int kib = 2000; kib <= 6000; kib += 50) {
    int status = 0;
    std::string err = Shell("(ulimit -v " + std::to_string(kib) + "; TERM=xterm-256color " + p +
                                " </dev/null 2>&1 >/dev/null)",
                            &status);
    EXPECT_TRUE(status == 1 || status == 127) << kib << " KiB: " << status << " " << err;
    ASSERT_FALSE(err.empty()) << kib;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << kib << " KiB: " << err;
    outOfMemory = outOfMemory || err == "quorvale: out of memory\n";
  }
  EXPECT_TRUE(outOfMemory);
}

void ExpectTerminalRestored(Tmux& t) {
  EXPECT_EQ(t.SttyBefore(), t.SttyAfter());
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");
  EXPECT_EQ(t.Format("#{cursor_flag}"), "1");
  EXPECT_EQ(
      t.Format("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}#{mouse_sgr_flag}"),
      "0000");
  EXPECT_EQ(t.Format("#{wrap_flag}"), "1");
  EXPECT_EQ(t.Format("#{keypad_cursor_flag}#{keypad_flag}"), "00");
}

bool BoardShown(const Screen& s) { return s.Text(7, 3, 13) == "Aschaffenburg"; }

// A whole session on the real terminal: the board, the help over it, back, and the end. The
// sanitizer build runs this one with its own program, so that the terminal host's take-over,
// waits, presentation and give-back run under the sanitizers, which fail the exit status.
TEST(Session, StartHelpEscapeEnd) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Press({"F1"});
  ASSERT_TRUE(t.WaitForText(" Quorvale  Hilfe ")) << t.Capture().Dump();
  t.Press({"Escape"});
  ASSERT_TRUE(t.WaitFor([](const Screen& s) {
    return BoardShown(s) && !s.Contains(" Quorvale  Hilfe ");
  })) << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(10), 0) << t.Capture().Dump();
  ExpectTerminalRestored(t);
}

class BoardInTerminal : public testing::TestWithParam<std::string> {};

TEST_P(BoardInTerminal, ShippedBoardAtItsCellsInItsColours) {
  Tmux t(GetParam());
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  Screen s = t.Capture();
  EXPECT_EQ(s.Text(1, 1, 3), "╔══");
  EXPECT_EQ(s.Text(27, 1, 1), "╤");
  EXPECT_EQ(s.Text(79, 1, 1), "╗");
  EXPECT_EQ(s.Text(1, 8, 1), "╟");
  EXPECT_EQ(s.Text(27, 8, 1), "┼");
  std::string boxTop;
  for (int i = 0; i < 22; ++i) boxTop += "▄";
  EXPECT_EQ(s.Text(3, 2, 22), boxTop);
  EXPECT_EQ(s.Text(8, 4, 12), "┌──────────┐");
  EXPECT_EQ(s.Text(30, 17, 20), "     Hong Kong      ");
  EXPECT_EQ(s.Text(56, 17, 19), "Greenwich Mean Time");
  EXPECT_EQ(s.Text(3, 22, 12), "<F1> = Hilfe");
  EXPECT_EQ(s.Text(68, 22, 10), "<F2> Setup");

  // Colours: the frame blue on black, the names yellow on blue, the time yellow on black.
  bool sixteen = GetParam() != "screen";
  const Cell& frame = s.At(1, 1);
  EXPECT_EQ(frame.Fg, AnsiIndex(1));
  EXPECT_EQ(frame.Bg, 0);
  const Cell& name = s.At(7, 3);
  EXPECT_EQ(name.Bg, AnsiIndex(1));
  if (sixteen) {
    EXPECT_EQ(name.Fg, AnsiIndex(14));
  } else {
    EXPECT_EQ(name.Fg, AnsiIndex(6));
    EXPECT_TRUE(name.Bold);
  }
  const Cell& key = s.At(4, 22);
  EXPECT_EQ(key.Fg, AnsiIndex(4));
  // The boxes are solid in every font: blanks on the box colour, the shadow on light grey.
  for (auto [x, y, colour] : {std::tuple{3, 3, 1}, {24, 6, 1}, {25, 4, 7}}) {
    EXPECT_EQ(s.At(x, y).Glyph, " ") << x << "," << y;
    EXPECT_EQ(s.At(x, y).Bg, AnsiIndex(colour)) << x << "," << y;
  }

  // The hints go after 5 seconds and the frame line comes back.
  ASSERT_TRUE(t.WaitFor([](const Screen& sc) { return sc.Text(3, 22, 12) == "════════════"; }, 8));
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectTerminalRestored(t);
}

INSTANTIATE_TEST_SUITE_P(Terminals, BoardInTerminal, testing::Values("tmux-256color", "screen"));

TEST(BoardKeys, SomeKeysStayOthersEnd) {
  struct Case {
    std::string Key;
    bool Ends;
  };
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  for (const Case& c : {Case{"Left", false}, Case{"F5", false}, Case{"NPage", false},
                        Case{"Right", false}, Case{"F10", true}}) {
    t.Keys({c.Key});
    if (c.Ends) {
      EXPECT_EQ(t.WaitExit(), 0) << c.Key;
    } else {
      EXPECT_TRUE(t.WaitIdle()) << c.Key;  // read, dealt with, and waiting for the next one
      EXPECT_TRUE(t.Running()) << c.Key;
    }
  }
  ExpectTerminalRestored(t);
}

TEST(BoardKeys, GarbageInputShowsNothingAndEndsNothing) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  const std::string before = t.Capture().Text(1, 9, 80) + t.Capture().Text(1, 23, 80);
  // An unknown CSI, an OSC string, an 8-bit CSI, a paste marker pair, a focus report, a
  // cut-off sequence and a mouse wheel: none of them is a key.
  for (const char* hex : {"1b 5b 39 39 39 3b 3f 78", "1b 5d 30 3b 74 69 74 6c 65 07",
                          "c2 9b 32 30 30 7e", "1b 5b 32 30 30 7e 1b 5b 32 30 31 7e", "1b 5b 49",
                          "1b 5b 31 3b", "1b 5b 3c 36 34 3b 31 3b 31 4d"}) {
    t.Bytes(hex);
    EXPECT_TRUE(t.WaitIdle()) << hex;
  }
  EXPECT_TRUE(t.Running());
  const Screen s = t.Capture();
  EXPECT_EQ(s.Text(1, 9, 80) + s.Text(1, 23, 80), before);
  EXPECT_TRUE(BoardShown(s));
  // A mouse button (an SGR report of a press and its release) ends the display.
  t.Bytes("1b 5b 3c 30 3b 31 30 3b 35 4d 1b 5b 3c 30 3b 31 30 3b 35 6d");
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectTerminalRestored(t);
}

TEST(BoardKeys, KeyTypedBeforeTheStartIsDiscarded) {
  Tmux t;
  t.Start({}, "sleep 1");
  usleep(300000);
  t.Literal("q");
  t.WaitIdle();
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  EXPECT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.Running());
  t.Keys({"Escape"});
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectTerminalRestored(t);
}

// The time of day shown at column x, row y, in seconds; -1 when none is shown there.
long ShownSecondsAt(const Screen& s, int x, int y) {
  int h = 0, m = 0, sec = 0;
  if (std::sscanf(s.Text(x, y, 8).c_str(), "%d:%d:%d", &h, &m, &sec) != 3) return -1;
  return h * 3600L + m * 60L + sec;
}

// The time of day of the first city on the board, in seconds.
long ShownSeconds(const Screen& s) { return ShownSecondsAt(s, 10, 5); }

// The library that shifts the wall clock of the program it is preloaded into and leaves the
// steady clock alone; empty when it is not installed.
// Started with /c, the field reached by moves is set to text in the setup menu (shown when
// edited says so), saved on leaving, and the board ended: a copy configured as a user would.
void SetFieldAndSave(Tmux& t, const std::vector<std::string>& moves, const std::string& text,
                     const std::function<bool(const Screen&)>& edited) {
  t.Start({"/c"});
  ASSERT_TRUE(t.WaitForText(" Quorvale Setup ")) << t.Capture().Dump();
  t.Press(moves);
  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitForEditor()) << t.Capture().Dump();
  t.Literal(text);
  t.WaitIdle();
  t.Press({"Enter"});
  ASSERT_TRUE(t.WaitFor(edited)) << t.Capture().Dump();
  t.Keys({"Escape"});
  ASSERT_TRUE(
      t.WaitFor([](const Screen& s) { return !s.Contains("Quorvale Setup") && BoardShown(s); }));
  t.Keys({"Enter"});
  ASSERT_EQ(t.WaitExit(), 0);
}

std::string FakeTimeLibrary() {
  glob_t found{};
  const bool have = glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0;
  std::string library = have ? found.gl_pathv[0] : "";
  globfree(&found);
  return library;
}

// Every city shows the time of the first city's zone (the system time, or the /T time) plus its
// offsets, the daylight-saving ones only while the zone's summer time is on, and runs on: on a
// day in winter and one in summer, whatever today's date, each started two seconds before the
// first city's midnight, so that its day turns meanwhile while other cities are already past it.
TEST(BoardClock, EveryCityAtItsOffsetsAllYearAndAcrossMidnight) {
  const std::string library = FakeTimeLibrary();
  if (library.empty()) GTEST_SKIP() << "libfaketime is not installed (./test installs it)";
  // The shipped cities in board order (three rows of three): their offsets in hours.
  constexpr int Local[9] = {0, -6, 3, 9, 8, -9, -3, 7, -1};
  constexpr int Daylight[9] = {1, 0, 0, 0, 0, 0, 0, 0, -1};
  constexpr long Day = 86400, FirstCityAtStart = Day - 2;
  struct Case {
    const char* Name;
    time_t Utc;        // the system time at the start
    bool Summer;       // Berlin's summer time is on then
    std::string Time;  // the /T parameter, or none
  };
  constexpr time_t Winter = 1'768'517'998;  // 2026-01-15 22:59:58 UTC, 23:59:58 in Berlin
  constexpr time_t Summer = 1'784'149'198;  // 2026-07-15 20:59:58 UTC, 22:59:58 in Berlin
  const Case cases[] = {
      {"winter, system time", Winter, false, ""},
      {"summer, system time", Summer, true, ""},  // the first city an hour ahead: 23:59:58
      {"winter, /T", Winter, false, "/T23:59:58"},
      {"summer, /T", Summer, true, "/T22:59:58"},
  };
  auto hoursFromFirst = [&](const Case& c, int i) {
    return Local[i] - Local[0] + (c.Summer ? Daylight[i] - Daylight[0] : 0);
  };
  // Each city against the first city's time at the start plus what has run since (0 to 3 s),
  // compared on the clock's face: modulo a day.
  auto expectOffsets = [&](const Case& c, const Screen& s, long ranFrom, long ranTo) {
    for (int i = 0; i < 9; ++i) {
      const long shown = ShownSecondsAt(s, 10 + 26 * (i % 3), 5 + 7 * (i / 3));
      ASSERT_GE(shown, 0) << i << "\n" << s.Dump();
      const long want = FirstCityAtStart + 3600L * hoursFromFirst(c, i);
      const long ran = ((shown - want) % Day + Day) % Day;
      EXPECT_TRUE(ran >= ranFrom && ran <= ranTo) << "city " << i + 1 << ": " << ran << " s\n"
                                                  << s.Dump();
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Tmux t;
    const time_t shift = c.Utc - std::time(nullptr);
    std::vector<std::string> args;
    if (!c.Time.empty()) args.push_back(c.Time);
    t.Start(args, "export TZ=Europe/Berlin LD_PRELOAD=" + Quote(library) +
                      " FAKETIME=" + (shift < 0 ? "" : "+") + std::to_string(shift) +
                      " FAKETIME_DONT_FAKE_MONOTONIC=1");
    ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
    expectOffsets(c, t.Capture(), 0, 3);
    // Past the first city's midnight: every city moved on by as much.
    ASSERT_TRUE(t.WaitFor([](const Screen& s) {
      const long first = ShownSeconds(s);
      return first >= 0 && first < 60;
    })) << t.Capture().Dump();
    expectOffsets(c, t.Capture(), 2, 5);
    t.Keys({"Enter"});
    EXPECT_EQ(t.WaitExit(), 0);
  }
}

// The system time set back an hour under a running board with a display time of 8 s: the board
// follows the clock and still ends 8 s after the start. The step is made by a preloaded library
// that shifts the wall clock and leaves the steady clock alone.
TEST(BoardClock, SetBackAnHourTheBoardFollowsAndTheDisplayTimeStillRunsOut) {
  const std::string library = FakeTimeLibrary();
  if (library.empty()) GTEST_SKIP() << "libfaketime is not installed (./test installs it)";

  // A display time of 8 s, set in the menu and saved.
  Tmux t;
  SetFieldAndSave(t, std::vector<std::string>(10, "Down"), "8",
                  [](const Screen& s) { return s.Text(28, 16, 3) == "  8"; });
  if (HasFatalFailure()) return;

  const std::string offset = t.Dir + "/offset";
  Shell("echo +0 > " + Quote(offset));
  const auto started = std::chrono::steady_clock::now();
  t.StartProgram(t.Program, {},
                 "export LD_PRELOAD=" + Quote(library) + " FAKETIME_TIMESTAMP_FILE=" +
                     Quote(offset) + " FAKETIME_CACHE_DURATION=1 FAKETIME_DONT_FAKE_MONOTONIC=1");
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  const long before = ShownSeconds(t.Capture());
  ASSERT_GE(before, 0);

  Shell("echo -3600 > " + Quote(offset + ".new") + " && mv " + Quote(offset + ".new") + " " +
        Quote(offset));
  ASSERT_TRUE(t.WaitFor([&](const Screen& s) {
    long back = (before - ShownSeconds(s) + 86400) % 86400;
    return ShownSeconds(s) >= 0 && back >= 3590 && back <= 3600;
  })) << t.Capture().Dump();
  const long stepped = ShownSeconds(t.Capture());
  EXPECT_TRUE(
      t.WaitFor([&](const Screen& s) { return ShownSeconds(s) != stepped; }, 2));  // ticking on
  auto since = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  };
  while (since() < 6.5) {
    ASSERT_TRUE(t.Running()) << since();
    usleep(250000);
  }
  EXPECT_EQ(t.WaitExit(4), 0);
  EXPECT_LT(since(), 10.0);
  ExpectTerminalRestored(t);
}

// Berlin's change to winter time, 25 October 2026 at 03:00, under a running board: the first
// city (offsets 0/0) shows Berlin's time and goes back an hour with it, Greenwich (-1/-1) shows
// UTC before and after, on every screen.
TEST(BoardClock, AcrossTheZonesChangeEveryCityStaysRight) {
  const std::string library = FakeTimeLibrary();
  if (library.empty()) GTEST_SKIP() << "libfaketime is not installed (./test installs it)";

  // The first city's daylight-saving offset set to 0 in the menu (shipped: 1) and saved.
  Tmux t;
  SetFieldAndSave(t, {"Right", "Right"}, "0",
                  [](const Screen& s) { return s.Text(62, 6, 1) == "0"; });
  if (HasFatalFailure()) return;

  constexpr time_t Change = 1'792'890'000;  // 2026-10-25 01:00:00 UTC
  const time_t shift = Change - 8 - std::time(nullptr);
  // The fine clock: time() may still give the second before the one the program shows.
  auto utcNow = [&] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (now.tv_sec + shift) % 86400;
  };
  t.StartProgram(t.Program, {},
                 "export TZ=Europe/Berlin LD_PRELOAD=" + Quote(library) +
                     " FAKETIME=" + (shift < 0 ? "" : "+") + std::to_string(shift) +
                     " FAKETIME_DONT_FAKE_MONOTONIC=1");
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  bool summerSeen = false, winterSeen = false;
  while (utcNow() < 3600 + 4) {
    const Screen s = t.Capture();
    const long berlin = ShownSeconds(s), greenwich = ShownSecondsAt(s, 62, 19);
    const long utc = utcNow();
    ASSERT_GE(berlin, 0) << s.Dump();
    // Greenwich is UTC (the screen may be a little behind the clock, and the second may turn
    // between the capture and the reading of the clock).
    EXPECT_TRUE(greenwich <= utc + 1 && greenwich >= utc - 2) << greenwich << " at " << utc;
    const long ahead = berlin - greenwich;
    EXPECT_EQ(ahead, greenwich < 3600 ? 7200 : 3600) << s.Dump();
    (greenwich < 3600 ? summerSeen : winterSeen) = true;
    usleep(200000);
  }
  EXPECT_TRUE(summerSeen);
  EXPECT_TRUE(winterSeen);
  EXPECT_EQ(t.Capture().Text(10, 5, 5), "02:00");  // not 03:00
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

TEST(Signals, TerminalRestoredAndTheUsualExitCodes) {
  struct Case {
    int Signal;
    int Exit;
  };
  for (const Case& c :
       {Case{SIGTERM, 128 + SIGTERM}, Case{SIGINT, 255}, Case{SIGHUP, 128 + SIGHUP}}) {
    Tmux t;
    t.Start({});
    ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
    int pid = t.ProgramPid();
    ASSERT_GT(pid, 0);
    kill(pid, c.Signal);
    EXPECT_EQ(t.WaitExit(), c.Exit) << c.Signal;
    ExpectTerminalRestored(t);
  }
}

TEST(Resize, NoticeWhenSmallEverythingAgainWhenLargeEnough) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Resize(60, 20);
  EXPECT_TRUE(t.WaitFor([](const Screen& s) {
    return s.Contains("80") && !s.Contains("Aschaffenburg");
  })) << t.Capture().Dump();
  EXPECT_TRUE(t.Running());
  t.Resize(80, 25);
  EXPECT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  EXPECT_EQ(t.Capture().Text(1, 1, 1), "╔");
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
  ExpectTerminalRestored(t);
}

TEST(Resize, TheNoticeFitsASmallTerminal) {
  Tmux t;
  t.Start({});
  ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Resize(40, 10);
  EXPECT_TRUE(t.WaitFor([](const Screen& s) {
    return s.Text(1, 1, 40) == "Quorvale needs a terminal of at least   " &&
           s.Text(1, 2, 9) == "80 x 25. " && !s.Contains("Aschaffenburg");
  })) << t.Capture().Dump();
  t.Resize(80, 25);
  EXPECT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

// A click whose release comes well after its press: the press ends the display, and the
// release is the program's, never the shell's (which would echo it).
TEST(Mouse, ALateReleaseNeverReachesTheShell) {
  for (const char* form : {"sgr", "x10"}) {
    SCOPED_TRACE(form);
    Tmux t;
    t.Start({});
    ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
    EXPECT_EQ(t.Format("#{keypad_cursor_flag}#{keypad_flag}"), "11");  // keypad mode is on
    bool sgr = std::string(form) == "sgr";
    t.Bytes(sgr ? "1b 5b 3c 30 3b 33 34 3b 31 32 4d" : "1b 5b 4d 20 42 2c");
    usleep(200000);
    t.Bytes(sgr ? "1b 5b 3c 30 3b 33 34 3b 31 32 6d" : "1b 5b 4d 23 42 2c");
    EXPECT_EQ(t.WaitExit(), 0);
    usleep(300000);
    Screen s = t.Capture();
    for (int y = 1; y <= 25; ++y)
      EXPECT_EQ(s.Row(y), std::string(80, ' ')) << y << "\n" << s.Dump();
    ExpectTerminalRestored(t);
  }
}

// Clicks made inside a menu (either button, either report form) are the menu's: once it is
// left, the board runs on until a key ends it.
TEST(Mouse, AClickInsideAMenuIsGoneWhenItIsLeft) {
  struct Case {
    const char* Key;
    const char* Title;
  } cases[] = {{"F1", "Quorvale  Hilfe"}, {"F2", "Quorvale Setup"}, {"F4", "Quorvale Farbmenu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    Tmux t;
    t.Start({});
    ASSERT_TRUE(t.WaitFor(BoardShown)) << t.Capture().Dump();
    t.Press({c.Key});
    ASSERT_TRUE(t.WaitForText(c.Title)) << t.Capture().Dump();
    for (const char* click : {"1b 5b 3c 30 3b 33 34 3b 31 32 4d|1b 5b 3c 30 3b 33 34 3b 31 32 6d",
                              "1b 5b 3c 32 3b 31 30 3b 35 4d|1b 5b 3c 32 3b 31 30 3b 35 6d",
                              "1b 5b 4d 20 42 2c|1b 5b 4d 23 42 2c"}) {
      const std::string both = click;
      t.Bytes(both.substr(0, both.find('|')));
      ASSERT_TRUE(t.WaitIdle());
      t.Bytes(both.substr(both.find('|') + 1));
      ASSERT_TRUE(t.WaitIdle());
    }
    ASSERT_TRUE(t.WaitIdle());
    t.Press({"Escape"});
    ASSERT_TRUE(t.WaitFor([&](const Screen& s) { return BoardShown(s) && !s.Contains(c.Title); }))
        << t.Capture().Dump();
    EXPECT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.Running());
    t.Keys({"Enter"});
    EXPECT_EQ(t.WaitExit(), 0);
    ExpectTerminalRestored(t);
  }
}

}  // namespace
}  // namespace quorvale::e2e
