// The help screens: every page against its golden dump, the keys, the menus opened from the
// general help and the deepest nesting of popups.
#include "setup/Help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "GoldenDump.h"
#include "ProgramFile.h"
#include "Typist.h"
#include "core/App.h"
#include "core/Board.h"
#include "core/Text.h"
#include "screen/Popup.h"
#include "store/SelfStore.h"

namespace quorvale {
namespace {

using namespace literals;

constexpr int Esc = 27, Enter = 13;

struct Window {
  int X1, Y1, X2, Y2;
};

// Topic, then German and English window corners.
// clang-format off
constexpr Window HelpWindows[10][2] = {
    {{6, 3, 72, 19}, {6, 3, 74, 19}},   {{1, 6, 62, 14}, {1, 6, 61, 14}},
    {{13, 6, 71, 15}, {7, 6, 77, 16}},  {{10, 6, 80, 21}, {10, 6, 80, 19}},
    {{7, 16, 69, 21}, {7, 16, 78, 22}}, {{7, 17, 77, 24}, {7, 17, 78, 24}},
    {{7, 18, 72, 22}, {7, 18, 72, 22}}, {{7, 20, 66, 24}, {7, 20, 74, 24}},
    {{17, 20, 69, 23}, {7, 20, 79, 23}}, {{27, 20, 80, 24}, {26, 20, 80, 24}},
};
// clang-format on

// The whole screen, the text window and the cursor.
struct ScreenState {
  std::vector<uint8_t> Cells;
  TextWindow Win;
  uint8_t X, Y;
  bool operator==(const ScreenState& o) const {
    return Cells == o.Cells && Win.WindowTopLeft == o.Win.WindowTopLeft &&
           Win.WindowBottomRight == o.Win.WindowBottomRight &&
           Win.TextAttribute == o.Win.TextAttribute && X == o.X && Y == o.Y;
  }
};

ScreenState Capture(FakeHost& host) {
  const uint8_t* cells = host.Pc.ScreenCells();
  return {std::vector<uint8_t>(cells, cells + 4000), host.Pc.Window(), host.Pc.WhereX(),
          host.Pc.WhereY()};
}

class HelpTest : public testing::Test {
 protected:
  void SetUp() override {
    TheApp = std::make_unique<App>(Host, Host.Pc);
    // Colours that tell the words apart in the dumps.
    ColorArray colors = DefaultColors;
    colors[1] = 0x1F;  // MenuColor
    colors[2] = 0x13;  // ScreenColor
    colors[8] = 0x1C;  // KeyColor
    FromArray(TheApp->Config.Colors, colors);
    Path = MakeProgramFile(Dir.Path(), TheApp->Config);
    Host.ExecutablePath = Path;
    LoadConfig(TheApp->Store, std::span<uint8_t, BlockSize>(
                                  reinterpret_cast<uint8_t*>(&TheApp->Config), BlockSize));
    FileBefore = ReadBytes(Path);
    // Something under the help that must come back: a pattern of characters and colours.
    uint8_t* mem = Host.Pc.VideoMemory(ColorSegment);
    for (int i = 0; i < 2000; ++i) {
      mem[i * 2] = static_cast<uint8_t>('A' + i % 26);
      mem[i * 2 + 1] = static_cast<uint8_t>(i % 7 + 0x20);
    }
  }

  uint8_t Menu() const { return static_cast<uint8_t>(TheApp->Config.Colors.MenuColor); }
  bool FileUnchanged() const { return ReadBytes(Path) == FileBefore; }

  FakeHost Host;
  Typist User{Host};
  std::unique_ptr<App> TheApp;
  TempDir Dir;
  std::string Path;
  std::vector<uint8_t> FileBefore;
};

// Every page in both languages, compared cell by cell and attribute by attribute.
TEST_F(HelpTest, EveryPageMatchesItsGoldenDump) {
  for (int topic = 0; topic < 10; ++topic) {
    for (int language = 0; language < 2; ++language) {
      SCOPED_TRACE("topic " + std::to_string(topic) + " language " + std::to_string(language));
      TheApp->Config.Language = static_cast<uint8_t>(language);
      const Window w = HelpWindows[topic][language];
      std::string dump;
      User.Type({{Esc, [&] { dump = DumpRect(Host, w.X1, w.Y1, w.X2, w.Y2); }}});
      ShowHelp(MenuOf(*TheApp), static_cast<uint8_t>(topic));
      EXPECT_EQ(User.StepsLeft(), 0u);
      ExpectGolden("help_" + std::to_string(topic) + (language == 0 ? "_de" : "_en") + ".txt",
                   dump);
    }
  }
}

TEST_F(HelpTest, AnyLanguageValueButZeroIsEnglish) {
  TheApp->Config.Language = 2;
  std::string top;
  User.Type({{Esc, [&] { top = Host.TextAt(1, 6, 61); }}});
  ShowHelp(MenuOf(*TheApp), 1);
  EXPECT_NE(top.find(" [Location] help "), std::string::npos) << top;
}

TEST_F(HelpTest, ProgramNameInCapitalsOnlyWhereWritten) {
  TheApp->Config.Language = 0;
  std::string row6, row13, row4;
  User.Type({{Esc, [&] {
                row4 = Host.TextAt(8, 4, 8);
                row6 = Host.TextAt(9, 6, 8);
                row13 = Host.TextAt(19, 13, 8);
              }}});
  ShowHelp(MenuOf(*TheApp), 0);
  EXPECT_EQ(row4, "Quorvale");
  EXPECT_EQ(row6, "QUORVALE");
  EXPECT_EQ(row13, "QUORVALE");
}

struct KeyRule {
  const char* Name;
  int Key;
  bool Stays;  // the help is drawn again and waits for another key
};

class HelpKeyRule : public HelpTest, public testing::WithParamInterface<KeyRule> {};

// On the item topics every key either closes the help or draws it again; nothing else changes.
TEST_P(HelpKeyRule, OnEveryItemTopic) {
  const KeyRule& rule = GetParam();
  for (int topic = 1; topic < 10; ++topic) {
    SCOPED_TRACE(topic);
    const ScreenState before = Capture(Host);
    std::string shown, again;
    const Window w = HelpWindows[topic][0];
    User.Forget();  // what an earlier topic left untyped
    User.Type({{rule.Key, [&] { shown = DumpRect(Host, w.X1, w.Y1, w.X2, w.Y2); }},
               {Esc, [&] { again = DumpRect(Host, w.X1, w.Y1, w.X2, w.Y2); }}});
    ShowHelp(MenuOf(*TheApp), static_cast<uint8_t>(topic));
    EXPECT_EQ(User.StepsLeft(), rule.Stays ? 0u : 1u);
    if (rule.Stays) {
      EXPECT_EQ(again, shown);
    }
    EXPECT_TRUE(Capture(Host) == before);
    EXPECT_EQ(TheApp->Config.Language, 0);
    EXPECT_FALSE(TheApp->Run.ConfigChanged);
    EXPECT_EQ(PopupDepth(TheApp->Screen), 0);
  }
  EXPECT_TRUE(FileUnchanged());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, HelpKeyRule,
    testing::Values(KeyRule{"Esc", Esc, false}, KeyRule{"Enter", Enter, false},
                    KeyRule{"Blank", ' ', false}, KeyRule{"LetterH", 'h', false},
                    KeyRule{"Digit", '7', false}, KeyRule{"CtrlC", 3, false},
                    KeyRule{"F1", F1, false}, KeyRule{"Up", Up, false}, KeyRule{"Down", Down, false},
                    KeyRule{"Left", Left, false}, KeyRule{"Right", Right, false},
                    KeyRule{"Home", Home, false}, KeyRule{"F5", F5, false}, KeyRule{"F10", F10, false},
                    KeyRule{"F2", F2, true}, KeyRule{"F4", F4, true}),
    [](const testing::TestParamInfo<KeyRule>& param) { return std::string(param.param.Name); });
// clang-format on

// F3 draws the same topic in the other language, in that language's window; the help saves nothing.
TEST_F(HelpTest, F3SwitchesTheLanguageAndDrawsAgain) {
  const ScreenState before = Capture(Host);
  const Window de = HelpWindows[2][0], en = HelpWindows[2][1];
  std::string english, german, englishAgain;
  User.Type({{F3},
             {F3, [&] { english = DumpRect(Host, en.X1, en.Y1, en.X2, en.Y2); }},
             {F3, [&] { german = DumpRect(Host, de.X1, de.Y1, de.X2, de.Y2); }},
             {Esc, [&] { englishAgain = DumpRect(Host, en.X1, en.Y1, en.X2, en.Y2); }}});
  ShowHelp(MenuOf(*TheApp), 2);
  EXPECT_EQ(User.StepsLeft(), 0u);
  ExpectGolden("help_2_en.txt", english);
  ExpectGolden("help_2_de.txt", german);
  EXPECT_EQ(englishAgain, english);
  EXPECT_EQ(TheApp->Config.Language, 1);  // three switches, kept in memory
  EXPECT_TRUE(Capture(Host) == before);
  EXPECT_TRUE(FileUnchanged());
}

TEST_F(HelpTest, F3FromAnyOtherValueGivesGerman) {
  TheApp->Config.Language = 2;
  User.Type({{F3}, {Esc}});
  ShowHelp(MenuOf(*TheApp), 7);
  EXPECT_EQ(TheApp->Config.Language, 0);
}

TEST_F(HelpTest, KeysTypedAheadAreDiscarded) {
  Host.PushKey('x');
  bool shown = false;
  User.Type({{Esc, [&] { shown = true; }}});
  ShowHelp(MenuOf(*TheApp), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(User.StepsLeft(), 0u);
}

TEST_F(HelpTest, TopicOutsideTheTenOpensAndClosesNothing) {
  OpenWindow(TheApp->Screen, 10, 5, 40, 15, 0, " below "_cp, 0x07, 0x01);
  const ScreenState before = Capture(Host);
  User.Type({{Esc}});
  ShowHelp(MenuOf(*TheApp), 10);
  ShowHelp(MenuOf(*TheApp), 255);
  EXPECT_EQ(User.StepsLeft(), 1u);
  EXPECT_EQ(PopupDepth(TheApp->Screen), 1);
  EXPECT_TRUE(Capture(Host) == before);
}

// F2 on the general help: the setup menu over the help, then the help again.
TEST_F(HelpTest, F2OnTheGeneralHelpOpensTheSetupMenu) {
  const ScreenState before = Capture(Host);
  std::string setupTop;
  std::string helpAgain;
  int depth = 0;
  User.Type({{F2},
             {Esc,
              [&] {
                setupTop = Host.TextAt(1, 2, 80);
                depth = PopupDepth(TheApp->Screen);
              }},
             {Esc, [&] { helpAgain = DumpRect(Host, 6, 3, 72, 19); }}});
  ShowHelp(MenuOf(*TheApp), 0);
  EXPECT_EQ(User.StepsLeft(), 0u);
  EXPECT_NE(setupTop.find(" Quorvale Setup "), std::string::npos) << setupTop;
  EXPECT_EQ(depth, 2);
  ExpectGolden("help_0_de.txt", helpAgain);
  EXPECT_TRUE(Capture(Host) == before);
  EXPECT_TRUE(FileUnchanged());  // nothing changed in the setup menu
}

// F4 on the general help: a colour change is saved by the colour menu, the help comes back in
// the new colours and the board is to be drawn anew.
TEST_F(HelpTest, F4OnTheGeneralHelpOpensTheColourMenu) {
  uint8_t interior = 0;
  // Row 1 is selected at the start; five times Down selects the background row.
  User.Type({{F4}, {Down}, {Down}, {Down}, {Down}, {Down}, {Right}, {Esc}, {Esc, [&] {
                                                                              interior =
                                                                                  Host.AttrAt(70,
                                                                                              10);
                                                                            }}});
  ShowHelp(MenuOf(*TheApp), 0);
  EXPECT_EQ(User.StepsLeft(), 0u);
  EXPECT_EQ(Menu(), 0x2F);  // the background row: blue becomes green
  EXPECT_TRUE(TheApp->Run.ConfigChanged);
  EXPECT_EQ(interior, Menu());
  EXPECT_EQ(ReadBlock(Path).Colors.MenuColor, TheApp->Config.Colors.MenuColor);
}

TEST_F(HelpTest, F4WithoutAChangeLeavesConfigChangedAlone) {
  User.Type({{F4}, {Esc}, {Esc}});
  ShowHelp(MenuOf(*TheApp), 0);
  EXPECT_EQ(User.StepsLeft(), 0u);
  EXPECT_FALSE(TheApp->Run.ConfigChanged);
  EXPECT_TRUE(FileUnchanged());
}

// Board, general help, setup menu, colour menu with its preview, help of the colour menu: all
// open at once, and closing them gives back the board exactly.
TEST_F(HelpTest, DeepestNestingRestoresTheBoard) {
  DrawBoard(BoardOf(*TheApp));
  const int boardDepth = PopupDepth(TheApp->Screen);
  const ScreenState before = Capture(Host);
  int deepest = 0;
  std::string topic8Top;
  User.Type({{F2},
             {F4},
             {F1},
             {Esc,
              [&] {
                deepest = PopupDepth(TheApp->Screen);
                topic8Top = Host.TextAt(1, 20, 80);
              }},
             {Esc},
             {Esc},
             {Esc}});
  ShowHelp(MenuOf(*TheApp), 0);
  EXPECT_EQ(User.StepsLeft(), 0u);
  EXPECT_EQ(deepest, boardDepth + 5);  // help, setup, colour menu, preview, help of topic 8
  EXPECT_NE(topic8Top.find(" [Farbmenü]  Hilfe "_cp), std::string::npos);
  EXPECT_EQ(PopupDepth(TheApp->Screen), boardDepth);
  EXPECT_TRUE(Capture(Host) == before);
}

}  // namespace
}  // namespace quorvale
