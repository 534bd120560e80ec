// The way back from a menu to the board on the terminal host: the board is sent once, already
// showing the time of its return.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FakeTerminal.h"
#include "app/StartUp.h"
#include "core/App.h"
#include "core/Board.h"
#include "core/Keyboard.h"
#include "pc/PcScreen.h"
#include "screen/Cursor.h"
#include "screen/Popup.h"
#include "terminal/EscapeStrings.h"
#include "terminal/KeyDecoder.h"
#include "terminal/TerminalHost.h"

namespace quorvale {
namespace {

constexpr long long Ms = 1'000'000;

// The fake terminal, with every write kept with its time and the PC's cells at that moment.
class RecordingTerminal : public fake::FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;
  struct Sent {
    long long AtNs;
    std::string Bytes;
    std::string Cells;  // the PC's characters, 80 x 25
  };
  void Write(std::string_view bytes) override {
    FakeTerminal::Write(bytes);
    std::string cells;
    if (Pc)
      for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
        cells += static_cast<char>(Pc->VideoMemory(ColorSegment)[i * 2]);
    Log.push_back({Now ? *Now : 0, std::string(bytes), cells});
  }
  std::vector<Sent> Log;
  EmulatedPc* Pc = nullptr;
  const long long* Now = nullptr;
};

class BackToTheBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    Keep("TERM", "xterm-256color");
    Keep("TZ", "UTC");
    tzset();
    auto clock = std::make_unique<fake::FakeClock>();
    Clock = clock.get();
    auto terminal = std::make_unique<RecordingTerminal>(*clock);
    Term = terminal.get();
    static char name[] = "quorvale";
    static char* argv[] = {name, nullptr};
    Host = std::make_unique<TerminalHost>(1, argv, std::move(terminal), std::move(clock));
    Term->Pc = &Host->Pc;
    Term->Now = &Clock->NowNs;
    TheApp = std::make_unique<App>(*Host, Host->Pc);
    TheApp->Config.ClearScreen = 1;
  }
  void TearDown() override {
    TheApp.reset();
    Host.reset();
    for (const auto& [name, value] : Saved)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    Saved.clear();
    tzset();
  }
  void Keep(const char* name, const char* value) {
    const char* old = std::getenv(name);
    Saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }
  // The start and the main loop as the program runs them, until a key ends the display.
  void Run() {
    StartUp(*TheApp);
    EmptyPopupStack(TheApp->Screen);
    FlushKeys(*Host);
    HideCursor(Host->Pc);
    MainLoop(*TheApp);
  }
  // The characters of a clock's time in cells.
  std::string TimeIn(const std::string& cells, int clock) const {
    const ScreenPos at = TheApp->Board.TimePos[static_cast<std::size_t>(clock)];
    return cells.substr(static_cast<std::size_t>((at.Row - 1) * ScreenWidth + at.Column - 1), 8);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
  fake::FakeClock* Clock = nullptr;
  RecordingTerminal* Term = nullptr;
  std::unique_ptr<TerminalHost> Host;
  std::unique_ptr<App> TheApp;
};

// Left with Esc after three seconds: from the Esc to the next turn of the second exactly one
// write goes out, and the screen it shows is the board of the end, every clock at the time of
// the return. (A menu that changed the record saves it, which needs a program file: that way
// back is tested on the fake host.)
TEST_F(BackToTheBoard, IsSentOnceWithTheTimesOfTheReturn) {
  struct Case {
    const char* Name;
    const char* Key;  // typed at 200 ms
  } cases[] = {{"setup", "\x1bOQ"}, {"help", "\x1bOP"}, {"colour menu", "\x1bOS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Term->Input(200, c.Key);
    Term->Input(3300, "\x1b");  // a lone Esc: delivered when its delay is over
    Term->Input(3900, "x");     // ends the display, in the same second
    Run();

    std::vector<RecordingTerminal::Sent> before, after;
    for (const RecordingTerminal::Sent& sent : Term->Log) {
      if (sent.AtNs < 200 * Ms) before.push_back(sent);
      if (sent.AtNs >= 3300 * Ms && sent.AtNs < 3900 * Ms) after.push_back(sent);
    }
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].AtNs, (3300 + KeyDecoder::Options{}.EscDelayMs) * Ms);
    // The PC at the end: the board with the times of its last pass, 3.9 s after the start.
    std::string final;
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i)
      final += static_cast<char>(Host->Pc.VideoMemory(ColorSegment)[i * 2]);
    EXPECT_EQ(after[0].Cells, final);
    EXPECT_EQ(TimeIn(final, 1).substr(5), ":23");  // 22:13:20 at the start, in UTC
    EXPECT_EQ(TimeIn(before.back().Cells, 1).substr(5), ":20");
    EXPECT_EQ(after[0].Bytes.find(ClearSequence), std::string::npos);  // the menu's cells only
  }
}

}  // namespace
}  // namespace quorvale
