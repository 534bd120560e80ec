// The command line, the usage and error texts, the key table of the board.
#include "app/StartUp.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "GoldenDump.h"
#include "ProgramFile.h"
#include "Typist.h"
#include "core/App.h"
#include "core/Board.h"
#include "core/Keyboard.h"
#include "core/Text.h"
#include "screen/Cursor.h"
#include "screen/Popup.h"
#include "setup/ColourMenu.h"
#include "setup/Help.h"
#include "setup/SetupMenu.h"

namespace quorvale {
namespace {

using namespace literals;

struct CommandLine {
  std::vector<std::string> Args;
  int Exit;  // -1: accepted
  bool StartInSetup = false;
  double Time = -1;  // the /T time when accepted, -1: no /T
};

// A case shows as its arguments in the test's name and in a failure, each in quotes: bytes
// outside ASCII as hex, a long one cut short, of many the first two and the last.
void PrintTo(const CommandLine& c, std::ostream* os) {
  auto show = [os](const std::string& arg) {
    constexpr std::size_t Longest = 24;
    const char* hex = "0123456789ABCDEF";
    *os << '"';
    for (std::size_t i = 0; i < arg.size() && i < Longest; ++i) {
      auto ch = static_cast<unsigned char>(arg[i]);
      if (ch >= 0x20 && ch < 0x7F)
        *os << arg[i];
      else
        *os << "\\x" << hex[ch >> 4] << hex[ch & 0x0F];
    }
    if (arg.size() > Longest) *os << "...(" << arg.size() << " bytes)";
    *os << '"';
  };
  const std::size_t n = c.Args.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (n > 3 && i == 2) {
      *os << " ...";
      i = n - 1;
    }
    if (i > 0) *os << " ";
    show(c.Args[i]);
  }
  if (n > 3) *os << " (" << n << " arguments)";
  if (n == 0) *os << "no arguments";
}

// Runs StartUp on a fresh state; returns the exit code or -1.
int Start(FakeHost& host, App& app, const std::vector<std::string>& args) {
  host.Args = args;
  try {
    StartUp(app);
  } catch (const ProgramExit& e) {
    return e.Code;
  }
  return -1;
}

class CommandLineTest : public testing::TestWithParam<CommandLine> {};

TEST_P(CommandLineTest, DecidesAsTheRulesSay) {
  const CommandLine& c = GetParam();
  FakeHost host;
  host.SetTime(10, 0, 0, 37);
  auto app = std::make_unique<App>(host, host.Pc);
  EXPECT_EQ(Start(host, *app, c.Args), c.Exit);
  if (c.Exit == -1) {
    EXPECT_EQ(app->Run.StartInSetup, c.StartInSetup);
    if (c.Time >= 0) {
      EXPECT_EQ(app->Time.CommandLineTime, c.Time);
    } else {
      EXPECT_EQ(app->Time.TimeShift, 0);
    }
    EXPECT_EQ(host.Console, "");
  }
}

std::vector<std::string> Many(std::size_t n, const std::string& each,
                              std::optional<std::string> last = {}) {
  std::vector<std::string> v(n, each);
  if (last) v.back() = *last;
  return v;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    testing::Values(
        CommandLine{{}, -1},
        CommandLine{{"?"}, 255}, CommandLine{{"/?"}, 254}, CommandLine{{"-?"}, 254},
        CommandLine{{"h"}, 255}, CommandLine{{"HELLO"}, 255}, CommandLine{{"/h"}, 255},
        CommandLine{{"-Help"}, 255},
        CommandLine{{"/c"}, -1, true}, CommandLine{{"-C"}, -1, true}, CommandLine{{"/Cxyz"}, -1, true},
        CommandLine{{"/T12:00:00"}, -1, false, 43200}, CommandLine{{"/t12.00.00"}, -1, false, 43200},
        CommandLine{{"/T12-00-00"}, -1, false, 43200}, CommandLine{{"/T24:00:00"}, -1, false, 86400},
        CommandLine{{"/T12:00:00xyz"}, -1, false, 43200}, CommandLine{{"-t01:02:03"}, -1, false, 3723},
        CommandLine{{"/T+1:00:00"}, -1, false, 3600},
        CommandLine{{"/T12:00"}, 254}, CommandLine{{"/T5:00:00"}, 254}, CommandLine{{"/T12:60:00"}, 254},
        CommandLine{{"/T25:00:00"}, 254}, CommandLine{{"/T-1:00:00"}, 254}, CommandLine{{"/t1x:00:00"}, 254},
        CommandLine{{"/T"}, 254}, CommandLine{{"/T12:00:5"}, -1, false, 43205},
        CommandLine{{"/T12:00:0x"}, 254},
        CommandLine{{"/T10:00:00", "/T11:00:00"}, -1, false, 39600},
        CommandLine{{"/C", "/T01:02:03"}, -1, true, 3723},
        CommandLine{{"/T01:02:03", "/C"}, -1, true, 3723},
        CommandLine{{"/X", "/H"}, 254}, CommandLine{{"/H", "/X"}, 255}, CommandLine{{"/C", "/X"}, 254},
        // The long options: exactly as written, in their turn; anything like them is unknown.
        CommandLine{{"--help"}, 0}, CommandLine{{"--version"}, 0}, CommandLine{{"/C", "--help"}, 0},
        CommandLine{{"--help", "/X"}, 0}, CommandLine{{"/X", "--version"}, 254},
        CommandLine{{"--HELP"}, 254}, CommandLine{{"--helpme"}, 254}, CommandLine{{"--Version"}, 254},
        CommandLine{{"--"}, 254}, CommandLine{{"--help x"}, 0},
        CommandLine{{"x"}, 254}, CommandLine{{"/"}, 254}, CommandLine{{"-"}, 254},
        // The command tail is split at blanks: an empty parameter is no parameter.
        CommandLine{{""}, -1}, CommandLine{{"  "}, -1}, CommandLine{{"/c /t01:02:03"}, -1, true, 3723},
        CommandLine{{"/ü"}, 254}, CommandLine{{"ü"}, 254}, CommandLine{{"€"}, 254},
        CommandLine{{"\x01"}, 254}, CommandLine{{"/\x1b[2J"}, 254}, CommandLine{{"\xff\xfe"}, 254},
        CommandLine{{"/C" + std::string(100000, 'x')}, -1, true},
        CommandLine{{"/T" + std::string(100000, '1')}, -1, false, 11 * 3600 + 11 * 60 + 11},
        CommandLine{{"/T" + std::string(100000, 'x')}, 254},
        CommandLine{Many(1000, "/C"), -1, true}, CommandLine{Many(1000, "/C", "/X"), 254},
        CommandLine{Many(1000, "/C", "?"), 255}));
// clang-format on

std::string GermanUsage() {
  return std::string("Quorvale  1.1   \n\nQuorvale [/C] [/T01:02:03]\n") +
         std::string("          /C ruft direkt das Konfigurationsmenü\n"_cp) +
         std::string("          /T alternative Zeit für GMT-Offset 0 (default Systemzeit)\n"_cp) +
         std::string("Im Programm Setup über F2 und Hilfe über F1\n"_cp);
}
const std::string EnglishUsage =
    "Quorvale  1.1   \n\nQuorvale [/C] [/T01:02:03]\n"
    "          /C go immediately to setup menu (configuration)\n"
    "          /T use this time instead of systemtime\n"
    "press F2 enter the setup menu\n"
    "helpscreens are always available by pressing F1\n";

TEST(Usage, BothLanguagesExactlyWithoutBeep) {
  for (uint8_t language = 0; language <= 2; ++language) {
    FakeHost host;
    auto app = std::make_unique<App>(host, host.Pc);
    app->Config.Language = language;
    EXPECT_EQ(Start(host, *app, {"?"}), 255);
    EXPECT_EQ(host.Console, language == 0 ? GermanUsage() : EnglishUsage);
    EXPECT_TRUE(host.Tones.empty());
  }
}

TEST(Usage, LongOptionsPrintTheUsageOrTheVersionWithoutBeep) {
  for (uint8_t language = 0; language <= 1; ++language) {
    FakeHost help;
    auto app = std::make_unique<App>(help, help.Pc);
    app->Config.Language = language;
    EXPECT_EQ(Start(help, *app, {"--help"}), 0);
    EXPECT_EQ(help.Console, language == 0 ? GermanUsage() : EnglishUsage);

    FakeHost version;
    app = std::make_unique<App>(version, version.Pc);
    app->Config.Language = language;
    EXPECT_EQ(Start(version, *app, {"--version"}), 0);
    EXPECT_EQ(version.Console, "Quorvale 1.1\n");
    EXPECT_TRUE(help.Tones.empty() && version.Tones.empty());
  }
}

TEST(ParamError, UsageBeepAndTheParameterAsTyped) {
  struct Case {
    uint8_t Language;
    std::string Typed;
    std::string Line;
  };
  for (const Case& c : {Case{0, "/t1x:00:00", "unbekannter Parameter: /t1x:00:00\n"},
                        Case{1, "-?", "unknown parameter: -?\n"},
                        Case{1, "/München", "unknown parameter: /M\x81nchen\n"}}) {
    FakeHost host;
    auto app = std::make_unique<App>(host, host.Pc);
    app->Config.Language = c.Language;
    EXPECT_EQ(Start(host, *app, {"/C", c.Typed, "/H"}), 254);
    EXPECT_EQ(host.Console, (c.Language == 0 ? GermanUsage() : EnglishUsage) + c.Line);
    EXPECT_EQ(host.Tones, std::vector<unsigned>{550});
    EXPECT_EQ(host.DelayMs, 200u);
    EXPECT_EQ(host.SoundOffCount, 1u);
  }
}

TEST(UpperText, LettersAndTheThreeUmlautsOnly) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string upper = UpperText(all);
  ASSERT_EQ(upper.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    int want = b;
    if (b >= 'a' && b <= 'z') want = b - 32;
    if (b == 0x81) want = 0x9A;
    if (b == 0x84) want = 0x8E;
    if (b == 0x94) want = 0x99;
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(b)]), want) << b;
  }
  EXPECT_EQ(UpperText("Quorvale"), "QUORVALE");
  EXPECT_EQ(UpperText("ß"_cp), "ß"_cp);
}

TEST(Cursor, HideAndShowChangeOnlyTheControlBits) {
  FakeHost host;
  host.Pc.SetCursorShape(0xC607);
  HideCursor(host.Pc);
  EXPECT_EQ(host.Pc.GetCursorShape(0), 0xE607);
  ShowCursor(host.Pc);
  EXPECT_EQ(host.Pc.GetCursorShape(0), 0x0607);
  HideCursor(host.Pc);
  EXPECT_FALSE(host.Pc.CursorVisible());
}

TEST(Mouse, DetectedOnlyWithADriverReportingButtons) {
  FakeHost host;
  EXPECT_FALSE(DetectMouse(host));
  host.MouseDriver = true;
  host.MouseButtonCount = 0;
  EXPECT_FALSE(DetectMouse(host));
  host.MouseButtonCount = 3;
  EXPECT_TRUE(DetectMouse(host));
  EXPECT_FALSE(MouseButtonDown(host));
  host.MousePressed = 2;
  EXPECT_TRUE(MouseButtonDown(host));
}

TEST(FlushKeys, DiscardsBothPartsOfExtendedKeys) {
  FakeHost host;
  host.PushKeys({'a', 0, 59, 0, 13, 'b'});
  FlushKeys(host);
  EXPECT_EQ(host.KeysLeft(), 0u);
}

TEST(WaitForKey, AsksUntilAKeyComesAndLetsTheHostRest) {
  FakeHost host;
  host.OnPoll = [](FakeHost& h) {
    if (h.KeyPolls == 3) h.PushKey('x');
  };
  EXPECT_EQ(WaitForKey(host), 'x');
  EXPECT_EQ(host.KeyPolls, 3u);
  EXPECT_EQ(host.QuietHints, (std::vector<double>{UntilAKey, UntilAKey, UntilAKey}));
}

// Keys of the board that end the display, and keys that are ignored.
TEST(BoardKeys, EndingAndIgnoredKeys) {
  struct Case {
    std::vector<int> Keys;
    bool Quits;
  };
  // clang-format off
  std::vector<Case> cases = {{{13}, true},      {{27}, true},      {{' '}, true},     {{'1'}, true},
                             {{'q'}, true},     {{3}, true},       {{0, 68}, true},   {{0, 75}, false},
                             {{0, 77}, false},  {{0, 63}, false},  {{0, 81}, false},  {{0, 73}, false},
                             {{0, 71}, false},  {{0, 134}, false}, {{0, 67}, false}};
  // clang-format on
  for (const Case& c : cases) {
    FakeHost host;
    auto app = std::make_unique<App>(host, host.Pc);
    for (int k : c.Keys) host.PushKey(static_cast<uint8_t>(k));
    host.PushKeys({'x', 'y'});  // typed ahead: flushed after the key
    HandleBoardKey(*app);
    EXPECT_EQ(app->Run.QuitRequested, c.Quits) << c.Keys.back();
    EXPECT_FALSE(app->Run.ConfigChanged);
    EXPECT_EQ(host.KeysLeft(), 0u);
  }
}

}  // namespace
}  // namespace quorvale

namespace quorvale {
namespace {

// The board tells the host how long it stays as it is, so that a waiting board rests.
TEST(MainLoop, TellsTheHostWhenTheBoardChangesNext) {
  struct Case {
    std::vector<std::string> Args;
    bool Hints;
    uint8_t DisplaySeconds;
    double DisplayAgo;  // seconds since the display timer started
    double Quiet;
  };
  for (const Case& c :
       {Case{{}, true, 0, 0, 0.63}, Case{{"/T12:00:00"}, true, 0, 0, 1.0},
        Case{{}, false, 5, 4.5, 0.5}, Case{{}, false, 4, 4.5, 0.63}, Case{{}, false, 5, 6, 0.0}}) {
    FakeHost host;
    host.SetTime(10, 0, 0, 37);
    auto app = std::make_unique<App>(host, host.Pc);
    app->Config.DisplaySeconds = c.DisplaySeconds;
    host.Args = c.Args;
    StartUp(*app);
    app->Time.HintTimerRunning = c.Hints;
    app->Time.DisplayStart = WrapDay(app->Time.NowSeconds - c.DisplayAgo);
    host.MaxIdlePolls = 0;
    try {
      MainLoop(*app);
    } catch (const ScriptEnd&) {
    }
    ASSERT_FALSE(host.QuietHints.empty());
    EXPECT_NEAR(host.QuietHints.front(), c.Quiet, 1e-9);
  }
}

}  // namespace
}  // namespace quorvale

namespace quorvale {
namespace {

constexpr int Esc = 27;

// The whole program on the fake host, with its own program file.
struct WholeRun {
  explicit WholeRun(ConfigRecord record = ShippedConfig()) {
    Host.ExecutablePath = MakeProgramFile(Dir.Path(), record);
    Host.SetTime(10, 0, 0, 0);
    TheApp = std::make_unique<App>(Host, Host.Pc);
  }
  int Go() {
    try {
      return RunProgram(*TheApp);
    } catch (const ScriptEnd&) {
      return -2;
    }
  }
  std::string Screen() { return DumpRect(Host, 1, 1, 80, 25); }
  void Mark() {
    Host.Pc.VideoMemory(ColorSegment)[0] = 'X';
  }  // a board cell the clocks never write
  bool Marked() { return Host.CharAt(1, 1) == 'X'; }
  uint16_t TopLeft() { return Host.Pc.Window().WindowTopLeft; }

  TempDir Dir;
  FakeHost Host;
  Typist User{Host};
  std::unique_ptr<App> TheApp;
};

// A screen opened directly: where it puts its text window, how many popups it opens.
struct Opened {
  uint16_t TopLeft = 0;
  int Depth = 0;
  bool operator==(const Opened&) const = default;
};
template <typename Open>
Opened WindowOf(Open open) {
  WholeRun run;
  Opened opened;
  run.User.Type({Step([&] { opened = {run.TopLeft(), PopupDepth(run.TheApp->Screen)}; }), Esc});
  open(*run.TheApp);
  return opened;
}

// Each key of the board opens its screen over the board; leaving it unchanged leaves the board
// as it was, not drawn anew.
TEST(MainLoopKeys, OpenTheirScreensOverTheBoard) {
  const Opened help = WindowOf([](App& a) { ShowHelp(MenuOf(a), 0); });
  const Opened setup = WindowOf([](App& a) { SetupMenu(MenuOf(a)); });
  const Opened colours = WindowOf([](App& a) { ColourMenu(MenuOf(a)); });
  ASSERT_NE(help.TopLeft, setup.TopLeft);
  ASSERT_NE(help.TopLeft, colours.TopLeft);
  struct Case {
    int Key;
    Opened Window;
  };
  for (const Case& c : {Case{'h', help}, Case{'H', help}, Case{F1, help}, Case{Up, help},
                        Case{'c', setup}, Case{'C', setup}, Case{'s', setup}, Case{'S', setup},
                        Case{F2, setup}, Case{Down, setup}, Case{F4, colours}}) {
    SCOPED_TRACE(c.Key);
    WholeRun run;
    int depthAfter = 0;
    Opened window;
    bool markedAfter = false;
    run.User.Type(
        {Step(c.Key, [&] { run.Mark(); }), Step([&] {
           window = {run.TopLeft(), PopupDepth(run.TheApp->Screen) - 1};  // over the board
         }),
         Esc, Step(F10, [&] {
           depthAfter = PopupDepth(run.TheApp->Screen);
           markedAfter = run.Marked();
         })});
    EXPECT_EQ(run.Go(), 0);
    EXPECT_TRUE(window == c.Window);
    EXPECT_EQ(depthAfter, 1);
    EXPECT_TRUE(markedAfter);
  }
}

// F3 switches the language and saves at once; the board keeps its German hints until it is
// drawn anew. A colour menu that reports a change has the board drawn anew.
TEST(MainLoopKeys, LanguageSavedAtOnceAndAChangedColourMenuRedrawsTheBoard) {
  WholeRun run;
  bool marked = false, markedAfterColours = true;
  uint8_t inMemory = 0, inFile = 0;
  std::string hint;
  run.User.Type({Step(F3, [&] { run.Mark(); }), Step([&] {
                   marked = run.Marked();
                   inMemory = run.TheApp->Config.Language;
                   inFile = ReadBlock(run.Host.ExecutablePath).Language;
                   hint = run.Host.TextAt(3, 22, 12);
                 }),
                 F4, F3, Esc, Step(F10, [&] { markedAfterColours = run.Marked(); })});
  EXPECT_EQ(run.Go(), 0);
  EXPECT_TRUE(marked);
  EXPECT_EQ(inMemory, 1);
  EXPECT_EQ(inFile, 1);
  EXPECT_EQ(hint, "<F1> = Hilfe");
  EXPECT_FALSE(markedAfterColours);
  EXPECT_EQ(ReadBlock(run.Host.ExecutablePath).Language, 0);  // switched back in the colour menu
}

TEST(MainLoopKeys, SetupSwitchOpensTheMenuOnceAfterTheFirstDrawing) {
  WholeRun run;
  run.Host.Args = {"/c"};
  const uint16_t setup = WindowOf([](App& a) { SetupMenu(MenuOf(a)); }).TopLeft;
  std::vector<int> depths;
  uint16_t window = 0;
  bool boardBeneath = false;
  run.User.Type({Step(Esc,
                      [&] {
                        depths.push_back(PopupDepth(run.TheApp->Screen));
                        window = run.TopLeft();
                        boardBeneath = run.TheApp->Screen.PopupTop->Link != nullptr;
                      }),
                 Step(F4, [&] { depths.push_back(PopupDepth(run.TheApp->Screen)); }), F3, Esc,
                 // The colour menu changed something: the board is drawn anew, without the menu.
                 Step(F10, [&] { depths.push_back(PopupDepth(run.TheApp->Screen)); })});
  EXPECT_EQ(run.Go(), 0);
  EXPECT_EQ(depths, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(window, setup);
  EXPECT_TRUE(boardBeneath);
}

// Back from a menu, the board's first question for a key (where a terminal is shown the screen)
// already sees the board as it stays: its clocks at the time of the return, and drawn anew where
// the menu changed the record.
TEST(MainLoopKeys, BackFromAMenuTheBoardIsUpToDateAtItsFirstQuestion) {
  struct Case {
    const char* Name;
    std::vector<int> Keys;
  } cases[] = {
      {"setup", {F2}},
      {"help", {F1}},
      {"colour menu", {F4}},
      {"colour menu, the language switched", {F4, F3}},
      {"setup, the language switched", {F2, F3}},
      {"setup from the help, back to it", {F1, F2, Esc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WholeRun run;
    bool back = false;
    std::string first, last, lastTime;
    run.Host.OnPoll = [&](FakeHost&) {
      if (back && first.empty() && PopupDepth(run.TheApp->Screen) == 1) first = run.Screen();
    };
    std::vector<Step> steps(c.Keys.begin(), c.Keys.end());
    steps.emplace_back(Esc, [&] {
      run.Host.Advance(3);
      back = true;
    });
    steps.emplace_back(F10, [&] {
      last = run.Screen();
      const ScreenPos at = run.TheApp->Board.TimePos[1];
      lastTime = run.Host.TextAt(at.Column, at.Row, 8);
    });
    run.User.Type(steps);
    EXPECT_EQ(run.Go(), 0);
    EXPECT_EQ(lastTime.substr(5), ":03");
    EXPECT_EQ(first, last);
  }
}

// A host that notes, whenever the mouse is asked, whether a key was read in that pass of the
// loop (each pass begins with a clock reading).
struct MouseHost : FakeHost {
  std::vector<bool> KeyInPassAtMouse;
  bool KeyInPass = false;
  TimeOfDay GetTime() override {
    KeyInPass = false;
    return FakeHost::GetTime();
  }
  uint8_t ReadKey() override {
    KeyInPass = true;
    return FakeHost::ReadKey();
  }
  uint16_t MouseButtons() override {
    KeyInPassAtMouse.push_back(KeyInPass);
    return FakeHost::MouseButtons();
  }
};

TEST(MainLoopMouse, AskedOnlyInPassesWithoutAKeyAndOnlyWithADriverWithButtons) {
  struct Case {
    bool Driver;
    uint16_t Buttons;
    bool Ends;
  };
  for (const Case& c : {Case{true, 2, true}, Case{false, 2, false}, Case{true, 0, false}}) {
    MouseHost host;
    host.MouseDriver = c.Driver;
    host.MouseButtonCount = c.Buttons;
    host.MousePressed = 1;  // held from the start
    host.MaxIdlePolls = 50;
    App app(host, host.Pc);
    StartUp(app);
    host.PushKeys({0, 75, 'x', 'y'});  // an ignored key, then keys typed ahead
    bool ended = true;
    try {
      MainLoop(app);
    } catch (const ScriptEnd&) {
      ended = false;
    }
    EXPECT_EQ(ended, c.Ends);
    EXPECT_EQ(host.KeysLeft(), 0u);
    if (c.Ends)
      EXPECT_EQ(host.KeyInPassAtMouse, std::vector<bool>{false});
    else
      EXPECT_TRUE(host.KeyInPassAtMouse.empty());
  }
}

// The end of the run puts back the screen, the text attribute and the cursor; a key typed
// before the start is discarded.
TEST(ProgramEntry, EndGivesBackWhatTheStartFound) {
  ConfigRecord record = ShippedConfig();
  record.ClearScreen = 0;
  WholeRun run(record);
  uint8_t* video = run.Host.Pc.VideoMemory(ColorSegment);
  for (int i = 0; i < 80 * 25; ++i) {
    video[2 * i] = static_cast<uint8_t>('a' + i % 26);
    video[2 * i + 1] = static_cast<uint8_t>(i % 128);
  }
  run.Host.Pc.Window().TextAttribute = 0x1E;
  run.Host.Pc.SetCursorShape(0x0607);
  const std::string before = run.Screen();
  run.Host.PushKey('q');
  bool hiddenOnTheBoard = false;
  run.User.Type({Step(F10, [&] { hiddenOnTheBoard = !run.Host.Pc.CursorVisible(); })});
  EXPECT_EQ(run.Go(), 0);
  EXPECT_TRUE(hiddenOnTheBoard);
  EXPECT_EQ(run.Screen(), before);
  EXPECT_EQ(run.Host.Pc.Window().TextAttribute, 0x1E);
  EXPECT_EQ(run.Host.Pc.GetCursorShape(0), 0x0607);
  EXPECT_EQ(PopupDepth(run.TheApp->Screen), 0);
}

// With the screen not cleared, the host is asked once, after the command line, for what the
// terminal shows: the board is drawn over it (its shadow darkening it), the help closed over it
// gives it back, and so does the end, the cursor where the host found it. With the setting on,
// or with a command line that ends the run, the host is never asked.
TEST(ProgramEntry, TheScreenBeneathIsReadOnlyWhenItIsNotCleared) {
  auto beneath = [](EmulatedPc& pc) {
    uint8_t* video = pc.VideoMemory(ColorSegment);
    for (int i = 0; i < 80 * 25; ++i) {
      video[2 * i] = static_cast<uint8_t>('a' + i % 26);
      video[2 * i + 1] = 0x1E;
    }
    pc.GotoXY(5, 24);
  };
  FakeHost before;
  beneath(before.Pc);
  const std::string screenBeneath = DumpRect(before, 1, 1, 80, 25);

  for (const auto& args : {std::vector<std::string>{"/H"}, std::vector<std::string>{"/X"}}) {
    ConfigRecord record = ShippedConfig();
    record.ClearScreen = 0;
    WholeRun run(record);
    run.Host.Args = args;
    run.Host.Beneath = beneath;
    EXPECT_NE(run.Go(), 0);
    EXPECT_EQ(run.Host.BeneathReads, 0u) << args[0];
  }
  {
    WholeRun run;  // the shipped record clears the screen
    run.Host.Beneath = beneath;
    std::string row24;
    run.User.Type({Step(F10, [&] { row24 = run.Host.TextAt(1, 24, 80); })});
    EXPECT_EQ(run.Go(), 0);
    EXPECT_EQ(run.Host.BeneathReads, 0u);
    EXPECT_EQ(row24, std::string(80, ' '));
  }

  ConfigRecord record = ShippedConfig();
  record.ClearScreen = 0;
  WholeRun run(record);
  run.Host.Beneath = beneath;
  std::string onBoard, afterHelp, outside, shadow;
  run.User.Type({Step(F1,
                      [&] {
                        onBoard = run.Screen();
                        // Outside the nine-clock board (columns 1-79, rows 1-22) and its shadow.
                        outside = DumpRect(run.Host, 80, 1, 80, 1) +
                                  DumpRect(run.Host, 1, 23, 2, 23) +
                                  DumpRect(run.Host, 1, 24, 80, 25);
                        shadow =
                            DumpRect(run.Host, 80, 2, 80, 23) + DumpRect(run.Host, 3, 23, 80, 23);
                      }),
                 Esc, Step(F10, [&] { afterHelp = run.Screen(); })});
  EXPECT_EQ(run.Go(), 0);
  EXPECT_EQ(run.Host.BeneathReads, 1u);
  EXPECT_EQ(outside, DumpRect(before, 80, 1, 80, 1) + DumpRect(before, 1, 23, 2, 23) +
                         DumpRect(before, 1, 24, 80, 25));
  // The shadow keeps the characters and darkens their attribute 1Eh to 08h.
  for (int y = 2; y <= 23; ++y)
    for (int x = y == 23 ? 3 : 80; x <= 80; ++x) {
      before.Pc.VideoMemory(ColorSegment)[((y - 1) * 80 + x - 1) * 2 + 1] = 0x08;
    }
  EXPECT_EQ(shadow, DumpRect(before, 80, 2, 80, 23) + DumpRect(before, 3, 23, 80, 23));
  EXPECT_EQ(afterHelp, onBoard);
  EXPECT_EQ(run.Screen(), screenBeneath);
  EXPECT_EQ(run.Host.Pc.WhereX(), 5);
  EXPECT_EQ(run.Host.Pc.WhereY(), 24);
}

// The record is read before the command line: its language chooses the usage, and a damaged
// file ends the start before any parameter is looked at. A refused command line leaves the
// screen and the cursor as they were.
TEST(ProgramEntry, RecordFirstThenTheCommandLine) {
  ConfigRecord english = ShippedConfig();
  english.Language = 1;
  {
    WholeRun run(english);
    run.Host.Args = {"?"};
    EXPECT_EQ(run.Go(), 255);
    EXPECT_EQ(run.Host.Console, EnglishUsage);
  }
  {
    WholeRun run;
    run.Host.Pc.SetCursorShape(0x0607);
    const std::string before = run.Screen();
    run.Host.Args = {"/X"};
    EXPECT_EQ(run.Go(), 254);
    EXPECT_EQ(run.Host.Console, GermanUsage() + "unbekannter Parameter: /X\n");
    EXPECT_EQ(run.Screen(), before);
    EXPECT_EQ(run.Host.Pc.GetCursorShape(0), 0x0607);
  }
  {
    WholeRun run;
    std::vector<uint8_t> bytes = ReadBytes(run.Host.ExecutablePath);
    bytes[bytes.size() - 100] ^= 0xFF;
    WriteBytes(run.Host.ExecutablePath, bytes);
    run.Host.Args = {"/X"};
    EXPECT_EQ(run.Go(), 128);
    EXPECT_EQ(run.Host.Console.find("Quorvale [/C]"), std::string::npos) << run.Host.Console;
  }
}

}  // namespace
}  // namespace quorvale
