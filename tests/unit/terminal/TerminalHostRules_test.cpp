// The terminal host's own rules on a fake terminal with a settable clock: taking the terminal
// over and giving it back, keypad mode, the cursor, the mouse at the give-back, the key
// buffer, the waits, the time of day, the notice of a small terminal, and showing everything again.
#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FakeTerminal.h"
#include "PresentText.h"
#include "host/Host.h"
#include "terminal/EscapeStrings.h"
#include "terminal/KeyDecoder.h"
#include "terminal/Presenter.h"
#include "terminal/SmallNotice.h"
#include "terminal/TerminalHost.h"

namespace quorvale {
namespace {

using fake::FakeClock;
using fake::FakeTerminal;

constexpr long long Ms = 1'000'000;

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class HostOnFakeTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* term = std::getenv("TERM")) SavedTerm = term;
    HadTerm = std::getenv("TERM") != nullptr;
    setenv("TERM", "xterm-256color", 1);
    auto clock = std::make_unique<FakeClock>();
    Clock = clock.get();
    auto terminal = std::make_unique<FakeTerminal>(*clock);
    Term = terminal.get();
    static char name[] = "quorvale";
    static char* argv[] = {name, nullptr};
    Host = std::make_unique<TerminalHost>(1, argv, std::move(terminal), std::move(clock));
  }
  void TearDown() override {
    Host.reset();
    if (HadTerm)
      setenv("TERM", SavedTerm.c_str(), 1);
    else
      unsetenv("TERM");
  }

  // The board's loop: keys are read, the mouse is looked at when none waits; a button ends it.
  // Returns the keys read; stops at the button or when the clock passes untilMs.
  std::string Board(double untilMs) {
    std::string keys;
    while (Clock->NowNs < static_cast<long long>(untilMs * Ms)) {
      Host->GetTime();
      if (Host->KeyWaiting()) {
        keys += static_cast<char>(Host->ReadKey());
      } else if (Host->MouseButtons() != 0) {
        Pressed = true;
        break;
      }
    }
    return keys;
  }

  // The program's menus: each key waited for, read and the keys typed meanwhile discarded,
  // until Esc leaves; the mouse is never looked at.
  void Menu() {
    for (;;) {
      Host->ScreenQuietFor(UntilAKey);
      if (!Host->KeyWaiting()) continue;
      const uint8_t key = Host->ReadKey();
      if (key == 0) Host->ReadKey();
      while (Host->KeyWaiting())
        if (Host->ReadKey() == 0) Host->ReadKey();
      if (key == 27) return;
    }
  }

  // The board's loop with its menus: an extended key opens one; any other key is read and
  // discarded. Returns when a button ends the display (true) or the clock passes untilMs.
  bool BoardWithMenus(double untilMs) {
    while (Clock->NowNs < static_cast<long long>(untilMs * Ms)) {
      Host->GetTime();
      Host->ScreenQuietFor(1.0);
      if (Host->KeyWaiting()) {
        if (Host->ReadKey() == 0) {
          Host->ReadKey();
          Menu();
        }
        while (Host->KeyWaiting())
          if (Host->ReadKey() == 0) Host->ReadKey();
      } else if (Host->MouseButtons() != 0) {
        return true;
      }
    }
    return false;
  }

  void Put(int column, int row, std::string_view text) {
    uint8_t* cells = Host->Pc.VideoMemory(ColorSegment);
    for (std::size_t i = 0; i < text.size(); ++i) {
      cells[(row * 80 + column + static_cast<int>(i)) * 2] = static_cast<uint8_t>(text[i]);
      cells[(row * 80 + column + static_cast<int>(i)) * 2 + 1] = 0x1F;
    }
  }

  // A board with "Hello" at the top shown; what it showed, and a presenter that knows it.
  void ShowBoard(ScreenImage& image, PresenterState& known) {
    Put(0, 0, "Hello");
    Board(1);
    TakeImage(Host->Pc, image);
    Present(known, image, ColorLevel::Sixteen);
  }

  std::string SavedTerm;
  bool HadTerm = false;
  bool Pressed = false;
  FakeClock* Clock = nullptr;
  FakeTerminal* Term = nullptr;
  std::unique_ptr<TerminalHost> Host;
};

// The terminal's keypad mode is on while the program runs and off whenever the terminal is
// given back; the strings the signal handlers send are the same as the program's own end.
TEST_F(HostOnFakeTerminal, KeypadModeAndTheCursorAtTakeOverAndGiveBack) {
  Host->Pc.SetCursorShape(0x0607);  // a visible cursor, so that it is shown while running
  Host->Pc.GotoXY(5, 3);
  Board(100);
  Host->Finish();
  const std::string& out = Term->Output;
  EXPECT_TRUE(out.starts_with(std::string(TakeOverSequence) + "\x1b[?1h\x1b=")) << out;
  EXPECT_EQ(Term->GiveBackBytes, "\x1b[?1l\x1b>" + std::string(GiveBackSequence));
  EXPECT_TRUE(out.ends_with(Term->GiveBackBytes));
  EXPECT_EQ(Term->GiveBacks, 1);
  // The cursor is shown and hidden, never shaped or set blinking: the user's own stays.
  EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9;]* q"))) << out;
  EXPECT_EQ(Count(out, "\x1b[?12"), 0u);
  EXPECT_GE(Count(out, "\x1b[?25h"), 2u);  // shown on the screen, and at the give-back
  EXPECT_NE(out.find("\x1b[3;5H"), std::string::npos);

  // A terminal without keypad modes gets the plain strings.
  auto clock = std::make_unique<FakeClock>();
  auto plain = std::make_unique<FakeTerminal>(*clock);
  FakeTerminal& term = *plain;
  term.Caps.KeypadOn.clear();
  term.Caps.KeypadOff.clear();
  char name[] = "quorvale";
  char* argv[] = {name, nullptr};
  TerminalHost host(1, argv, std::move(plain), std::move(clock));
  host.KeyWaiting();
  host.Finish();
  EXPECT_EQ(term.TakeOverBytes, TakeOverSequence);
  EXPECT_EQ(term.GiveBackBytes, GiveBackSequence);
}

// Stopped with the suspend key and continued: the stop gave the terminal back (keypad off),
// the continue takes it over again (keypad on) and everything is sent again.
TEST_F(HostOnFakeTerminal, AfterAContinueTheTerminalIsTakenOverAndShownAgain) {
  Put(0, 0, "Hello");
  Term->Continue(500);
  Board(1000);
  const std::string& out = Term->Output;
  std::size_t stop = out.find(Term->GiveBackBytes);
  ASSERT_NE(stop, std::string::npos);
  std::size_t again = out.find(Term->TakeOverBytes, stop);
  ASSERT_NE(again, std::string::npos);
  EXPECT_EQ(Count(out, "Hello"), 2u);
  EXPECT_NE(out.find("Hello", again), std::string::npos);
  EXPECT_NE(out.find(ClearSequence, again), std::string::npos);
  EXPECT_TRUE(Term->TakenOver());
}

TEST_F(HostOnFakeTerminal, AfterAResizeEverythingIsSentAgainOnce) {
  Put(0, 0, "Hello");
  Term->Resize(300, 120, 40);
  Board(1000);
  EXPECT_EQ(Count(Term->Output, "Hello"), 2u);
  EXPECT_EQ(Count(Term->Output, ClearSequence), 2u);
}

TEST(SmallNotice, FitsEverySizeAndNeverCutsTheNumbers) {
  const std::string full = "Quorvale needs a terminal of at least 80 x 25.";
  for (int columns = 10; columns <= 200; ++columns) {
    for (int rows = 1; rows <= 30; ++rows) {
      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
      std::vector<std::string> lines = SmallNoticeLines(columns, rows);
      ASSERT_FALSE(lines.empty());
      EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
      std::string joined;
      for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
        EXPECT_FALSE(line.empty());
        joined += (joined.empty() ? "" : " ") + line;
      }
      EXPECT_NE(joined.find("80 x 25"), std::string::npos) << joined;
      if (columns >= 46) {
        EXPECT_EQ(lines, std::vector<std::string>{full});
      }
      if (columns * rows >= 60) {
        EXPECT_TRUE(joined.starts_with("Quorvale")) << joined;
      }
    }
  }
  EXPECT_EQ(SmallNoticeLines(40, 10),
            (std::vector<std::string>{"Quorvale needs a terminal of at least", "80 x 25."}));
  EXPECT_EQ(SmallNoticeLines(10, 1), std::vector<std::string>{"80 x 25."});
  EXPECT_EQ(SmallNoticeLines(10, 2), (std::vector<std::string>{"Needs", "80 x 25."}));
}

// A small terminal shows the notice and nothing else, and the screen once it is large enough.
TEST_F(HostOnFakeTerminal, SmallTerminalShowsTheNoticeUntilItIsLargeEnough) {
  Term->Columns = 40;
  Term->Rows = 10;
  Put(0, 0, "Hello");
  Term->Resize(400, 80, 24);
  Term->Resize(800, 80, 25);
  Board(1000);
  const std::string& out = Term->Output;
  std::size_t first = out.find("\x1b[1;1HQuorvale needs a terminal of at least\x1b[2;1H80 x 25.");
  ASSERT_NE(first, std::string::npos) << out;
  std::size_t second = out.find("\x1b[1;1HQuorvale needs a terminal of at least 80 x 25.");
  ASSERT_NE(second, std::string::npos) << out;  // at 80 x 24 on one line
  std::size_t hello = out.find("Hello");
  ASSERT_NE(hello, std::string::npos);
  EXPECT_GT(hello, second);
  EXPECT_EQ(Count(out, "Hello"), 1u);
}

// The host rests as the program says the screen stays, and only then.
TEST_F(HostOnFakeTerminal, AQuietScreenLetsTheQuestionForAKeyRest) {
  Clock->NowNs = 2 * Ms;  // 2 ms into a hundredth
  Host->KeyWaiting();     // takes the terminal over
  Term->Waits.clear();
  Host->GetTime();
  Host->ScreenQuietFor(0.5);
  Host->KeyWaiting();
  Host->KeyWaiting();
  ASSERT_EQ(Term->Waits.size(), 2u);
  EXPECT_GT(Term->Waits[0], 450 * Ms);
  EXPECT_LE(Term->Waits[0], 500 * Ms);
  EXPECT_LE(Term->Waits[1], 10 * Ms);  // told nothing: the next hundredth
}

// A question for a key rests only when the program said how long the screen stays, or when the
// question before found nothing too; otherwise it only looks. So the start's discard of
// typed-ahead keys costs no rest before the first frame, and a loop that never says does not spin.
TEST_F(HostOnFakeTerminal, AQuestionRestsOnlyWhenToldOrAfterAnEmptyOne) {
  // Steps: Q a question, R a key read, S the screen said quiet for 0.5 s, W a cell written.
  // Waits: L a look
  // (no time passes), H a rest to the next hundredth, Q a rest to the end of the quiet.
  // clang-format off
  struct Case {
    const char* Typed;
    const char* Steps;
    const char* Waits;
  } cases[] = {
      {"", "Q", "L"},            // a lone question: the discard of an empty buffer
      {"", "QQQ", "LLH"},        // from the second empty one on it rests (the first frame
                                 // goes out at the second: the screen changed then)
      {"", "SQ", "Q"},           // told: it rests at once
      {"", "QSQQ", "LQH"},       // the hint is for one question
      {"ab", "QRQRQ", "LL"},     // typed ahead: read and discarded without a rest
      {"ab", "QRQRQQ", "LLL"},
      {"a", "QRSQQ", "LLH"},     // right after a read it looks, and the hint is used up
      // A key already waiting uses the hint up too: a later discard of keys (after a redraw
      // that changed nothing) rests no longer than to the next hundredth.
      {"ab", "QRSQRWQWQ", "LLH"},
      {"", "QWQ", "LL"},         // the screen changed since: it looks (a menu just closed)
      {"", "QWQQ", "LLH"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Steps) + " typed \"" + c.Typed + "\"");
    TearDown();
    SetUp();
    Clock->NowNs = 2 * Ms;  // 2 ms into a hundredth
    Put(0, 0, "Hello");
    if (*c.Typed) Term->Input(0, c.Typed);
    for (const char* step = c.Steps; *step; ++step) {
      if (*step == 'Q') Host->KeyWaiting();
      if (*step == 'R') Host->ReadKey();
      if (*step == 'W') Put(0, 1, "World");
      if (*step == 'S') {
        Host->GetTime();
        Host->ScreenQuietFor(0.5);
      }
    }
    ASSERT_EQ(Term->Waits.size(), std::strlen(c.Waits));
    long long startNs = 2 * Ms;
    for (std::size_t i = 0; c.Waits[i]; ++i) {
      SCOPED_TRACE(i);
      const long long deadline = Term->Deadlines[i] - Clock->WallStartNs;
      switch (c.Waits[i]) {
        case 'L':
          EXPECT_EQ(Term->Waits[i], 0);
          EXPECT_EQ(Term->Deadlines[i], -1);
          break;
        case 'H':
          EXPECT_EQ(deadline % (10 * Ms), 0);  // the boundary itself
          EXPECT_GT(deadline, startNs);
          EXPECT_LE(deadline, startNs + 10 * Ms);
          EXPECT_EQ(Term->Waits[i], deadline - startNs);
          break;
        case 'Q':
          EXPECT_EQ(deadline, 500 * Ms);  // counted from the hundredth of the reading
          EXPECT_EQ(Term->Waits[i], deadline - startNs);
          break;
      }
      if (Term->Deadlines[i] >= 0) startNs = deadline;
    }
    if (std::string_view(c.Waits).find_first_not_of('L') == std::string_view::npos) {
      EXPECT_EQ(Clock->NowNs, 2 * Ms);
    }
    // The frame went out, at the latest at the question after the ones that only looked.
    Host->KeyWaiting();
    EXPECT_NE(Term->Output.find("Hello"), std::string::npos);
  }
}

// A menu waits for a key with nothing on the screen that could change: the host waits for input
// alone, with no timeout and no deadline on the wall clock, and whatever comes ends the wait at
// once. A lone Esc is still delivered when its delay is over.
TEST_F(HostOnFakeTerminal, AnIdleMenuWaitsForInputAlone) {
  enum class What { Key, Resize, Continue, HangUp, LoneEsc };
  struct Case {
    const char* Name;
    What Event;
    double SeenAtMs;  // when the program sees it: the key, the screen sent again, the exit
  } cases[] = {
      {"a key", What::Key, 7000},
      {"a resize", What::Resize, 7000},
      {"a continue", What::Continue, 7000},
      {"a hang-up", What::HangUp, 7000},
      {"a lone Esc", What::LoneEsc, 7000.0 + KeyDecoder::Options{}.EscDelayMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Clock->NowNs = 2 * Ms;
    Put(0, 0, "Hello");
    Host->KeyWaiting();  // takes the terminal over and shows the menu
    Term->Waits.clear();
    Term->Deadlines.clear();
    switch (c.Event) {
      case What::Key: Term->Input(7000, "a"); break;
      case What::Resize: Term->Resize(7000, 100, 30); break;
      case What::Continue: Term->Continue(7000); break;
      case What::HangUp: Term->HangUp(7000); break;
      case What::LoneEsc: Term->Input(7000, "\x1b"); break;
    }
    std::string keys;
    int exitCode = -1;
    long long seenNs = -1;
    // The menu's loop; a wait with nothing more to come ends the case.
    try {
      for (;;) {
        Host->ScreenQuietFor(UntilAKey);
        if (Host->KeyWaiting()) {
          keys += static_cast<char>(Host->ReadKey());
          seenNs = Clock->NowNs;
        }
      }
    } catch (const fake::ScriptEnd&) {
      if (seenNs < 0) seenNs = Clock->NowNs;
    } catch (const ProgramExit& e) {
      exitCode = e.Code;
      seenNs = Clock->NowNs;
    }
    EXPECT_EQ(seenNs, static_cast<long long>(c.SeenAtMs * Ms));
    EXPECT_EQ(keys, c.Event == What::Key ? "a" : c.Event == What::LoneEsc ? "\x1b" : "");
    EXPECT_EQ(exitCode, c.Event == What::HangUp ? 129 : -1);
    const bool again = c.Event == What::Resize || c.Event == What::Continue;
    EXPECT_EQ(Count(Term->Output, "Hello"), again ? 2u : 1u);
    // Every wait is endless or only looks (after a key was read); the Esc's ends at its delay,
    // measured on the monotonic clock alone.
    for (std::size_t i = 0; i < Term->Waits.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Term->Deadlines[i], -1);
      if (c.Event == What::LoneEsc && i == 1)
        EXPECT_EQ(Term->Waits[i], KeyDecoder::Options{}.EscDelayMs * Ms);
      else
        EXPECT_TRUE(Term->Waits[i] == -1 || Term->Waits[i] == 0) << Term->Waits[i];
    }
    EXPECT_LE(Term->Waits.size(), 4u);
  }
}

// The start's first questions come before the board is drawn: the screen the take-over found
// is not sent, and the board's frame is the only one, complete, after a single clear. A
// question that may rest sends the screen as it is.
// A frame the terminal takes none of is dropped: the next brings everything since the last
// that went out, as one frame after it would (and the clear after a resize goes with it).
TEST_F(HostOnFakeTerminal, AFrameTheTerminalDoesNotTakeIsDroppedForTheNext) {
  ScreenImage image;
  PresenterState known;
  ShowBoard(image, known);
  const std::string before = Term->Output;
  Term->Refusing = 2;
  Put(0, 1, "World");
  Host->KeyWaiting();
  Put(0, 2, "Again");
  Host->KeyWaiting();
  EXPECT_EQ(Term->Output, before);
  Put(0, 1, "Earth");
  Host->KeyWaiting();
  TakeImage(Host->Pc, image);
  EXPECT_EQ(Term->Output.substr(before.size()), Present(known, image, ColorLevel::Sixteen));

  auto msFromNow = [&](double ms) { return static_cast<double>(Clock->NowNs) / Ms + ms; };
  Term->Resize(msFromNow(1), 100, 30);
  Board(msFromNow(2));
  EXPECT_EQ(Count(Term->Output, ClearSequence), 2u);
  const std::size_t shown = Term->Output.size();
  Term->Resize(msFromNow(1), 90, 30);
  Term->Refusing = 1;
  Board(msFromNow(2));
  EXPECT_EQ(Term->Output.size(), shown);
  Host->KeyWaiting();
  EXPECT_EQ(Count(Term->Output, ClearSequence), 3u);
  EXPECT_EQ(Count(Term->Output.substr(shown), "Hello"), 1u);
}

// A frame compares only the rows written since the last one went out, yet brings every change:
// random writes of a few bytes (each taking the memory for the bytes it writes), of whole
// screens, rewrites of what is already shown, and frames the terminal refuses; each frame that
// goes is exactly what a presenter comparing every row sends. A frame that goes (or a question
// that finds nothing changed) leaves no row written, and memory kept from before it is not read.
TEST_F(HostOnFakeTerminal, AFrameComparesOnlyTheRowsWrittenAndBringsEveryChange) {
  ScreenImage image;
  PresenterState known;
  ShowBoard(image, known);
  EXPECT_EQ(Host->Pc.RowsWritten(), 0u);

  std::mt19937 random(19);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int sent = 0, refused = 0;
  for (int step = 0; step < 600; ++step) {
    const std::size_t kind = below(10);
    if (kind == 0) {
      Put(static_cast<int>(below(80)), static_cast<int>(below(25)), "Whole");  // every row
    } else if (kind == 1) {
      // Bytes as the terminal shows them, written again.
      const std::size_t offset = below(ScreenBytes - 8) & ~std::size_t{1};
      uint8_t* memory = Host->Pc.VideoMemory(ColorSegment, offset, 8);
      std::memcpy(memory + offset, image.Cells.data() + offset, 8);
    } else {
      // A few bytes anywhere, the ends of rows and of the screen among them.
      const std::size_t offset = below(ScreenBytes + 40);
      const std::size_t bytes = 1 + below(200);
      uint8_t* memory = Host->Pc.VideoMemory(ColorSegment, offset, bytes);
      for (std::size_t k = 0; k < bytes && offset + k < SegmentBytes; ++k)
        memory[offset + k] = static_cast<uint8_t>(k % 2 == 0 ? 'a' + below(4) : 0x10 + below(3));
    }
    const std::size_t before = Term->Output.size();
    if (below(8) == 0) Term->Refusing = 1;
    const bool refusing = Term->Refusing > 0;
    Host->KeyWaiting();
    if (Term->Output.size() == before) {
      // Refused: the rows stay written for the next frame; or nothing had changed.
      const bool tried = refusing && Term->Refusing == 0;
      refused += tried;
      EXPECT_EQ(Host->Pc.RowsWritten() != 0, tried) << "step " << step;
      continue;
    }
    ++sent;
    TakeImage(Host->Pc, image);
    ASSERT_EQ(Term->Output.substr(before), Present(known, image, ColorLevel::Sixteen))
        << "step " << step;
    EXPECT_EQ(Host->Pc.RowsWritten(), 0u) << "step " << step;
  }
  EXPECT_GT(sent, 300);
  EXPECT_GT(refused, 30);

  // Memory taken before a frame went out and written after it: its rows were not written since.
  uint8_t* kept = Host->Pc.VideoMemory(ColorSegment, 0, 2);
  Host->KeyWaiting();
  kept[0] = static_cast<uint8_t>(kept[0] ^ 0x01);
  const std::size_t before = Term->Output.size();
  Host->KeyWaiting();
  EXPECT_EQ(Term->Output.size(), before);
  Host->Pc.VideoMemory(ColorSegment, 0, 2);
  Host->KeyWaiting();
  EXPECT_GT(Term->Output.size(), before);
}

TEST_F(HostOnFakeTerminal, NoFrameBeforeTheFirstDrawnScreen) {
  Put(0, 0, "Beneath");
  Term->Input(0, "ab");  // typed ahead: read without a wait
  while (Host->KeyWaiting()) Host->ReadKey();
  EXPECT_EQ(Term->Output, Term->TakeOverBytes);
  Put(0, 1, "Board");
  Host->KeyWaiting();
  ScreenImage image;
  TakeImage(Host->Pc, image);
  PresenterState fresh;
  EXPECT_EQ(Term->Output, Term->TakeOverBytes + std::string(ClearSequence) +
                              Present(fresh, image, ColorLevel::Sixteen));

  TearDown();
  SetUp();
  Host->GetTime();
  Host->ScreenQuietFor(0.5);
  Host->KeyWaiting();
  EXPECT_NE(Term->Output.find(ClearSequence), std::string::npos);
  EXPECT_GT(Term->Output.size(), Term->TakeOverBytes.size() + ClearSequence.size() + 80 * 25);
}

// The time and date of day follow the zone as the C library converts it, second by second
// across its transitions and a leap second, and after steps of the clock both ways; the host
// converts only where a minute begins and counts the seconds in between.
TEST_F(HostOnFakeTerminal, TimeOfDayFollowsTheZoneAcrossItsTransitions) {
  struct Zone {
    const char* Name;
    time_t Around;  // a transition, or a minute's start
    bool Rules;     // the offset differs within that year
  } zones[] = {
      {"Europe/Berlin", 1'774'746'000, true},     // 2026-03-29 01:00 UTC: 02:00 becomes 03:00
      {"Europe/Berlin", 1'792'890'000, true},     // 2026-10-25 01:00 UTC: 03:00 becomes 02:00
      {"America/St_Johns", 1'772'947'800, true},  // 2026-03-08 05:30 UTC, from -3:30 to -2:30
      {"Asia/Kathmandu", 1'766'275'200, false},   // +5:45
      {"Africa/Monrovia", 63'593'070, true},      // 1972: from -0:44:30 to UTC, no saving
      {"right/UTC", 1'483'228'826, false},        // 2016-12-31 23:59:60
  };
  const char* saved = std::getenv("TZ");
  const std::string savedZone = saved ? saved : "";
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.Name);
    if (!std::ifstream(std::string("/usr/share/zoneinfo/") + zone.Name)) {
      // The zones with leap seconds are a package of their own on newer systems.
      if (std::strncmp(zone.Name, "right/", 6) != 0) ADD_FAILURE() << "no zone file (tzdata)";
      continue;
    }
    setenv("TZ", zone.Name, 1);
    tzset();
    TearDown();
    SetUp();
    // Second by second across the moment, then steps back and forth.
    std::vector<time_t> moments;
    for (time_t t = zone.Around - 70; t <= zone.Around + 70; ++t) moments.push_back(t);
    for (time_t step : {-1, 59, -3600, 61, 3600, -59, 1, 30, 1, -30, 86400, -86399})
      moments.push_back(moments.back() + step);
    for (time_t t : moments) {
      SCOPED_TRACE(t);
      Clock->WallStartNs = static_cast<long long>(t) * 1'000'000'000LL + 370 * Ms;
      tm expected{};
      localtime_r(&t, &expected);
      TimeOfDay time = Host->GetTime();
      Date date = Host->GetDate();
      EXPECT_EQ(time.Hour, expected.tm_hour);
      EXPECT_EQ(time.Minute, expected.tm_min);
      EXPECT_EQ(time.Second, std::min(expected.tm_sec, 59));  // a leap second as the 59th
      EXPECT_EQ(time.Hundredths, 37);
      EXPECT_EQ(date.Year, expected.tm_year + 1900);
      EXPECT_EQ(date.Month, expected.tm_mon + 1);
      EXPECT_EQ(date.Day, expected.tm_mday);
      // The zone's answer is that of the same reading, even once the clock has moved on.
      Clock->WallStartNs += 3600'000'000'000LL;
      const ZoneDaylight dst = !zone.Rules             ? ZoneDaylight::NoRules
                               : expected.tm_isdst > 0 ? ZoneDaylight::Daylight
                                                       : ZoneDaylight::Standard;
      EXPECT_EQ(Host->DaylightSaving(), dst);
    }
  }
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The board's loop on a wall clock that is stepped while it rests: the rest still ends within a
// second (the monotonic limit), and the board goes on waking at the boundaries of the clock as
// it now is.
TEST_F(HostOnFakeTerminal, AStepOfTheWallClockNeverStopsTheTicking) {
  const double steps[] = {-3'600'500, 3'600'250, -300, 700, -1};
  for (double byMs : steps) {
    SCOPED_TRACE(byMs);
    TearDown();
    SetUp();
    Term->StepWall(1300, byMs);
    long long lastMs = 0;
    int offBoundary = 0, passes = 0;
    while (Clock->NowNs < 8000 * Ms) {
      TimeOfDay time = Host->GetTime();
      Host->ScreenQuietFor((100 - time.Hundredths) / 100.0);  // as the board: to the next second
      Host->KeyWaiting();
      ++passes;
      long long nowMs = Clock->NowNs / Ms;
      EXPECT_LE(nowMs - lastMs, 1000) << "at " << nowMs;
      lastMs = nowMs;
      timespec wall = Clock->WallNow();
      if (wall.tv_nsec != 0) ++offBoundary;
      ASSERT_EQ(Term->Deadlines.back() % 1'000'000'000LL, 0) << "a deadline off the second";
    }
    EXPECT_LE(offBoundary, 2);  // the first look, and the wait the step cut short or stretched
    EXPECT_LE(passes, 12);
  }
}

TEST_F(HostOnFakeTerminal, APasteFillsTheKeyBufferAndAKeyTypedLaterIsRead) {
  Term->Input(100, std::string(300, 'a'));
  Term->Input(2000, "X");
  std::string keys = Board(1000);
  EXPECT_EQ(keys, std::string(32, 'a'));  // the buffer's size
  keys = Board(3000);
  EXPECT_EQ(keys, "X");
}

TEST_F(HostOnFakeTerminal, AnExtendedKeyIsOneKeyOfTheBufferAndAFullBufferDropsKeys) {
  std::string paste;
  for (int i = 0; i < 40; ++i) paste += "\x1b[3~";
  Term->Input(100, paste);
  Term->Input(150, "Z");  // while the program waits: the buffer is full
  Host->KeyWaiting();
  Host->Delay(200);
  std::string keys;
  while (Host->KeyWaiting()) keys += static_cast<char>(Host->ReadKey());
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += std::string("\0\x53", 2);
  EXPECT_EQ(keys, expected);
}

// Outside the taken-over screen everything goes through the terminal line and the clock:
// console text before the take-over as ordinary output, a delay as a sleep, the bell to the
// stream that is a terminal; while the screen is taken over, console text waits for the
// give-back and the bell goes to the screen.
TEST_F(HostOnFakeTerminal, OutsideTheScreenConsoleTextBellAndDelayGoThroughTheLine) {
  Host->ConsoleWrite("Men\x81\n");
  Host->ConsoleWriteTyped("grüß\x01\n");
  Host->Delay(250);
  EXPECT_EQ(Term->PrintedOut, "Menü\ngrüß☺◙");
  EXPECT_EQ(Clock->Sleeps, std::vector<uint64_t>{250});
  EXPECT_EQ(Clock->NowNs, 250 * Ms);
  EXPECT_TRUE(Term->Waits.empty());
  struct Bell {
    bool Out, Error;
    const char *ToOut, *ToError;
  } bells[] = {{true, true, "\a", ""}, {false, true, "", "\a"}, {false, false, "", ""}};
  for (const Bell& bell : bells) {
    Term->PrintedOut.clear();
    Term->PrintedError.clear();
    Term->OutIsTerminal = bell.Out;
    Term->ErrorIsTerminal = bell.Error;
    Host->Sound(440);
    EXPECT_EQ(Term->PrintedOut, bell.ToOut);
    EXPECT_EQ(Term->PrintedError, bell.ToError);
  }
  EXPECT_EQ(Term->Output, "");

  Term->PrintedOut.clear();
  Host->KeyWaiting();
  Host->ConsoleWrite("Saved.\n");
  Host->Sound(440);
  Host->Delay(100);
  EXPECT_EQ(Term->PrintedOut, "");
  EXPECT_NE(Term->Output.find('\a'), std::string::npos);
  EXPECT_EQ(Clock->Sleeps.size(), 1u);  // the delay waited on the terminal, for input
  Host->Finish();
  EXPECT_EQ(Term->PrintedOut, "Saved.\n");
  EXPECT_EQ(Term->PrintedError, "");
}

// A terminal that cannot be had is one line on standard error, and the run ends.
TEST_F(HostOnFakeTerminal, TheReasonTheScreenCannotBeHadGoesToStandardError) {
  Term->NotTerminal = "standard input is not a terminal";
  try {
    Host->KeyWaiting();
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.Code, 1);
  }
  EXPECT_THROW(Host->ReadKey(), ProgramExit);  // not said again
  EXPECT_EQ(Term->PrintedError, "quorvale: standard input is not a terminal\n");
  EXPECT_EQ(Term->Output, "");
}

TEST_F(HostOnFakeTerminal, AHangUpEndsTheRunAndTheTerminalIsGivenBack) {
  Term->HangUp(200);
  try {
    Board(1000);
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.Code, 129);
  }
  Host->Finish();
  EXPECT_EQ(Term->GiveBacks, 1);
  EXPECT_TRUE(Term->Output.ends_with(Term->GiveBackBytes));
}

// A click ends the display. Whatever the mouse still sends, early or late, whole or in
// pieces, in either report form, never reaches the shell; the give-back waits for a release
// no longer than about half a second.
TEST_F(HostOnFakeTerminal, NothingAMouseSentReachesTheShell) {
  struct Form {
    const char* Name;
    std::string Press, Release, ReleaseHead, ReleaseTail;
  } forms[] = {
      {"SGR", "\x1b[<0;34;12M", "\x1b[<0;34;12m", "\x1b[<0;3", "4;12m"},
      {"X10", "\x1b[M !!", "\x1b[M#!!", "\x1b[M", "#!!"},
  };
  struct Timing {
    const char* Name;
    double ReleaseAfterMs;  // negative: never (the button is held)
    bool Split;
  } timings[] = {
      {"same read", 0, false}, {"5 ms", 5, false},   {"100 ms", 100, false},
      {"300 ms", 300, false},  {"never", -1, false}, {"split, 40 ms", 40, true},
  };
  for (const Form& form : forms) {
    for (const Timing& timing : timings) {
      SCOPED_TRACE(std::string(form.Name) + ", release " + timing.Name);
      TearDown();
      SetUp();
      Pressed = false;
      const double press = 100;
      if (timing.ReleaseAfterMs == 0) {
        Term->Mouse(press, form.Press + form.Release);
      } else {
        Term->Mouse(press, form.Press);
        if (timing.Split) {
          Term->Mouse(press + timing.ReleaseAfterMs, form.ReleaseHead);
          Term->Mouse(press + timing.ReleaseAfterMs + 3, form.ReleaseTail);
        } else if (timing.ReleaseAfterMs > 0) {
          Term->Mouse(press + timing.ReleaseAfterMs, form.Release);
        }
      }
      // The user lets go at last, and a report sent just before reporting went off arrives
      // after it did.
      Term->Mouse(press + 3000, form.Release);
      Term->Mouse(press + 499, form.Press, press + 530);
      Term->Input(press + 5000, "ls\r");  // typed at the prompt
      Board(10000);
      ASSERT_TRUE(Pressed);
      Host->Finish();
      EXPECT_EQ(Term->Shell, "ls\r");
      double given = static_cast<double>(Term->GiveBackNs) / Ms - press;
      if (timing.ReleaseAfterMs < 0) {
        EXPECT_GE(given, 500);
      }
      EXPECT_LE(given, 500 + 250 + 20);
    }
  }
}

// A click counts only for the board that waits for it: one made while a menu has the
// keyboard is gone when the board asks again, whatever the button, the report form or the
// time before the Esc; one made while the board rests ends the display, as does a button still
// held when the board asks.
TEST_F(HostOnFakeTerminal, AClickCountsOnlyForTheBoard) {
  const std::string leftDown = "\x1b[<0;10;5M", leftUp = "\x1b[<0;10;5m";
  const std::string rightDown = "\x1b[<2;10;5M", rightUp = "\x1b[<2;10;5m";
  const std::string x10Down = "\x1b[M !!", x10Up = "\x1b[M#!!";
  struct Event {
    double AtMs;
    std::string Bytes;
    bool FromMouse;
  };
  struct Case {
    const char* Name;
    std::vector<Event> Script;
    double EndsAtMs;  // negative: the board runs on
    double WithinMs = 50;
  } cases[] = {
      {"click while the board rests", {{300, leftDown, true}, {350, leftUp, true}}, 300},
      {"press and release in one report", {{300, leftDown + leftUp, true}}, 300},
      {"click in a menu",
       {{100, "\x1bOP", false}, {300, leftDown, true}, {350, leftUp, true}, {600, "\x1b", false}},
       -1},
      {"right button in a menu",
       {{100, "\x1bOQ", false}, {300, rightDown, true}, {350, rightUp, true}, {600, "\x1b", false}},
       -1},
      {"older report form in a menu",
       {{100, "\x1bOS", false}, {300, x10Down, true}, {350, x10Up, true}, {600, "\x1b", false}},
       -1},
      {"click 4 s before the Esc",
       {{100, "\x1bOP", false}, {200, leftDown, true}, {250, leftUp, true}, {4250, "\x1b", false}},
       -1},
      {"click in the same read as the Esc",
       {{100, "\x1bOP", false}, {600, leftDown + leftUp + "\x1b", true}},
       -1},
      {"held across the Esc",
       {{100, "\x1bOP", false}, {300, leftDown, true}, {600, "\x1b", false}, {2000, leftUp, true}},
       625,
       1050},  // at the board's first question, after its rest
      {"click after the menu",
       {{100, "\x1bOP", false}, {300, "\x1b", false}, {1000, leftDown, true}, {1050, leftUp, true}},
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    for (const Event& e : c.Script) {
      if (e.FromMouse)
        Term->Mouse(e.AtMs, e.Bytes);
      else
        Term->Input(e.AtMs, e.Bytes);
    }
    const bool ended = BoardWithMenus(8000);
    EXPECT_EQ(ended, c.EndsAtMs >= 0);
    if (ended) {
      const double at = static_cast<double>(Clock->NowNs) / Ms;
      EXPECT_GE(at, c.EndsAtMs);
      EXPECT_LE(at, c.EndsAtMs + c.WithinMs);
    }
  }
}

// Inside GNU screen (told by $STY naming an ancestor: tmux sets TERM=screen too) mouse reports
// stay off, so that a lone Esc is passed on; there, and wherever terminfo has no alternate screen,
// the give-back leaves a blank screen in the default colours. The screen last drawn is never sent
// at the end: nothing would show it.
TEST_F(HostOnFakeTerminal, GnuScreenAndTerminalsWithoutAnAlternateScreen) {
  const std::string keypadOn = "\x1b[?1h\x1b=", keypadOff = "\x1b[?1l\x1b>";
  const std::string takeOverWithoutMouse =
      "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J" + keypadOn;
  const std::string clearingGiveBack =
      keypadOff + "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1049l";
  const std::string parentScreen = std::to_string(getppid()) + ".pts-3.host";
  struct Case {
    const char* Name;
    const char* Term;
    const char* Sty;  // nullptr: not set
    bool AlternateScreen;
    std::string TakeOver, GiveBack;
    bool Mouse;
  } cases[] = {
      {"xterm", "xterm-256color", nullptr, true, std::string(TakeOverSequence) + keypadOn,
       keypadOff + std::string(GiveBackSequence), true},
      {"tmux", "screen", nullptr, true, std::string(TakeOverSequence) + keypadOn,
       keypadOff + std::string(GiveBackSequence), true},
      {"GNU screen", "screen", parentScreen.c_str(), true, takeOverWithoutMouse, clearingGiveBack,
       false},
      {"a screen that is no ancestor", "screen", "99999999.pts-3.host", true,
       std::string(TakeOverSequence) + keypadOn, keypadOff + std::string(GiveBackSequence), true},
      {"GNU screen, empty STY", "screen", "", true, std::string(TakeOverSequence) + keypadOn,
       keypadOff + std::string(GiveBackSequence), true},
      {"no smcup/rmcup", "linux", nullptr, false, std::string(TakeOverSequence) + keypadOn,
       clearingGiveBack, true},
  };
  const char* sty = std::getenv("STY");
  const std::string savedSty = sty ? sty : "";
  const bool hadSty = sty != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Sty)
      setenv("STY", c.Sty, 1);
    else
      unsetenv("STY");
    TearDown();
    SetUp();
    setenv("TERM", c.Term, 1);
    Term->Caps.AlternateScreen = c.AlternateScreen;
    EXPECT_EQ(Host->MouseVectorSet(), c.Mouse);
    Put(0, 0, "Hello");
    Board(100);
    EXPECT_EQ(Term->TakeOverBytes, c.TakeOver);
    EXPECT_EQ(Term->GiveBackBytes, c.GiveBack);
    EXPECT_TRUE(Term->Output.starts_with(c.TakeOver));
    EXPECT_NE(Term->Output.find("Hello"), std::string::npos);
    // The program's end puts the screen beneath back into video memory: not sent.
    const std::size_t shown = Term->Output.size();
    Put(0, 0, "Bye  ");
    Host->Finish();
    EXPECT_EQ(Term->Output.substr(shown),
              (c.Mouse ? std::string(MouseOffSequence) : "") + c.GiveBack);
  }
  if (hadSty)
    setenv("STY", savedSty.c_str(), 1);
  else
    unsetenv("STY");
}

// Where the screen beneath was read, it is the PC's screen at the start, and the board window
// gives it back at the end: without an alternate screen that is presented and left, not cleared;
// with one, the terminal brings back its own and nothing changes.
TEST_F(HostOnFakeTerminal, ScreenBeneathReadIsLeftWhereThereIsNoAlternateScreen) {
  const std::string keypadOff = "\x1b[?1l\x1b>";
  const std::string keepingGiveBack = keypadOff + std::string(GiveBackSequence);
  const std::string clearingGiveBack =
      keypadOff + "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?1049l";
  struct Case {
    const char* Name;
    bool AlternateScreen, Readable;
    bool PutBack;  // the prompt is presented at the end
    std::string SignalGiveBack, EndGiveBack;
  } cases[] = {
      {"no alternate screen, read", false, true, true, clearingGiveBack, keepingGiveBack},
      {"no alternate screen, unknown", false, false, false, clearingGiveBack, clearingGiveBack},
      {"alternate screen, read", true, true, false, keepingGiveBack, keepingGiveBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    setenv("TERM", "linux", 1);
    Term->Caps.AlternateScreen = c.AlternateScreen;
    if (c.Readable) {
      BeneathScreen prompt;
      const std::string_view text = "user@host:~$ ";
      for (std::size_t i = 0; i < text.size(); ++i)
        prompt.Cells[i * 2] = static_cast<uint8_t>(text[i]);
      prompt.CursorColumn = 13;
      Term->Beneath = prompt;
    }
    Host->ReadScreenBeneath();
    EXPECT_EQ(Term->BeneathReads, 1);
    const uint8_t* cells = Host->Pc.VideoMemory(ColorSegment);
    EXPECT_EQ(cells[0], c.Readable ? 'u' : ' ');
    Put(0, 0, "Board        ");
    Board(100);
    EXPECT_EQ(Term->GiveBackBytes, c.SignalGiveBack);
    const std::size_t shown = Term->Output.size();
    Put(0, 0, "user@host:~$ ");
    Host->Finish();
    const std::string end = Term->Output.substr(shown);
    EXPECT_EQ(end.find("@host:~$") != std::string::npos, c.PutBack) << end;
    EXPECT_TRUE(end.ends_with(c.EndGiveBack)) << end;
  }
}

// The locale's codeset: an 8-bit one writes the screen in it (lines through the terminal's
// alternate set, enabled at the take-over and left at every give-back) and reads typed bytes in
// it; the C and POSIX locales are UTF-8 terminals.
TEST_F(HostOnFakeTerminal, TheLocalesCodesetForTheScreenAndTheKeys) {
  struct Case {
    const char* Locale;
    std::string Typed, Umlaut, Line;
    bool Alternate;
  };
  const Case cases[] = {
      {"de_DE.ISO-8859-1", "Z\xFCrich", "\xFC", "\x1b(0q", true},
      {"C", "Z\xC3\xBCrich", "\xC3\xBC", "\u2500", false},
      {"POSIX", "Z\xC3\xBCrich", "\xC3\xBC", "\u2500", false},
  };
  const char* all = std::getenv("LC_ALL");
  const std::string savedAll = all ? all : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    locale_t installed = newlocale(LC_CTYPE_MASK, c.Locale, static_cast<locale_t>(nullptr));
    if (installed == static_cast<locale_t>(nullptr)) {
      std::printf("skipped %s: not installed (localedef -i de_DE -f ISO-8859-1 %s)\n", c.Locale,
                  c.Locale);
      continue;
    }
    freelocale(installed);
    setenv("LC_ALL", c.Locale, 1);
    TearDown();
    SetUp();
    Term->Caps.AlternateChars = "qqxx";
    Term->Caps.AlternateOn = "\x1b(0";
    Term->Caps.AlternateOff = "\x1b(B";
    Term->Caps.AlternateEnable = "\x1b)0";
    Put(0, 0, "Z\x81rich \xC4\xB3");
    Term->Input(10, c.Typed);
    EXPECT_EQ(Board(100), "Z\x81rich");
    Host->Finish();
    const std::string& out = Term->Output;
    EXPECT_NE(out.find("Z" + c.Umlaut + "rich " + c.Line), std::string::npos) << out;
    EXPECT_EQ(Term->TakeOverBytes.ends_with("\x1b)0"), c.Alternate);
    EXPECT_EQ(Term->GiveBackBytes.starts_with("\x1b(B"), c.Alternate);
    if (c.Alternate) {  // UTF-8 has continuation bytes there
      EXPECT_EQ(std::count_if(out.begin(), out.end(),
                              [](char ch) { return ch >= '\x80' && ch < '\xA0'; }),
                0);
    }
  }
  if (all)
    setenv("LC_ALL", savedAll.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace quorvale
