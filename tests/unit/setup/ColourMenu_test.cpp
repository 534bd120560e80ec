// The colour menu: its window and preview, the rows in both languages, the key rules with the
// rewrites of the related colour words, and saving only on a real change.
#include "setup/ColourMenu.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "GoldenDump.h"
#include "ProgramFile.h"
#include "Typist.h"
#include "core/App.h"
#include "core/Text.h"
#include "screen/Popup.h"
#include "store/SelfStore.h"

namespace quorvale {
namespace {

using namespace literals;

// Plays key scripts against the colour menu on a fake host and checks the colour words in memory,
// the record in the program file and the screen. A menu test first calls Store, which puts a
// record into a fresh file, loads it back and notes the file and the screen. Run then types the
// steps, calls the menu and checks that the script was used up, no popup is left and the screen is
// back. A step may carry a function that looks at the state just before its key takes effect.
constexpr int Esc = 27, Enter = 13, CtrlC = 3;

// Word positions in record order.
enum : int { Highlight, Menu, Screen, Frame, Box, Name, Shadow, Clock, Key };

std::vector<Step> Keys(const std::vector<int>& keys) {
  std::vector<Step> steps;
  for (int k : keys) steps.push_back({k});
  return steps;
}

class ColourMenuTest : public testing::Test {
 protected:
  void SetUp() override { TheApp = std::make_unique<App>(Host, Host.Pc); }

  // The record as stored in a fresh program file, loaded as at start-up.
  void Store(const ColorArray& colors, uint8_t language = 0) {
    FromArray(TheApp->Config.Colors, colors);
    TheApp->Config.Language = language;
    Path = MakeProgramFile(Dir.Path(), TheApp->Config);
    Host.ExecutablePath = Path;
    // Reads the record back from the new file into the same bytes it was written from; the span
    // treats the Config structure as one raw block of BlockSize bytes.
    LoadConfig(TheApp->Store, std::span<uint8_t, BlockSize>(
                                  reinterpret_cast<uint8_t*>(&TheApp->Config), BlockSize));
    FileBefore = ReadBytes(Path);
    // Run compares the screen with this copy after the menu closes, so a Store has to come before
    // each first Run; otherwise the comparison is with an empty vector.
    ScreenBefore.assign(Host.Pc.ScreenCells(), Host.Pc.ScreenCells() + 4000);
  }

  bool Run(std::vector<Step> steps) {
    User.Forget();  // a fresh script for every run
    User.Type(steps);
    bool result = ColourMenu(MenuOf(*TheApp));
    EXPECT_EQ(User.StepsLeft(), 0u) << "the menu was left before the script ended";
    EXPECT_EQ(PopupDepth(TheApp->Screen), 0);
    EXPECT_EQ(std::vector<uint8_t>(Host.Pc.ScreenCells(), Host.Pc.ScreenCells() + 4000),
              ScreenBefore);
    return result;
  }

  ColorArray Colors() const { return ToArray(TheApp->Config.Colors); }
  bool FileUnchanged() const { return ReadBytes(Path) == FileBefore; }

  // Members are built in this order and destroyed in reverse: User and TheApp are built on Host,
  // so it has to come first.
  FakeHost Host;
  Typist User{Host};
  std::unique_ptr<App> TheApp;
  TempDir Dir;
  std::string Path;
  std::vector<uint8_t> FileBefore;
  std::vector<uint8_t> ScreenBefore;
};

// Returns a copy with the given positions replaced: With(D, {{Menu, 0x08}}) is the default set
// with word 1 changed. D itself stays as it is, since words is passed by value.
constexpr ColorArray With(ColorArray words,
                          std::initializer_list<std::pair<int, uint16_t>> changes) {
  for (auto [word, value] : changes) words[static_cast<std::size_t>(word)] = value;
  return words;
}

struct ColourCase {
  const char* Name;
  // May lie outside the menu's ranges, to show how the rewrites cut such values: Box 0Ch goes Left
  // to 0Bh, whose low three bits, 3, become the background of Name, 3Eh, and Frame, 3Fh.
  ColorArray Start;
  // The list starts on row 1, Name. Down then passes Clock, Frame, Menu, Shadow, the common
  // background and the reset row, wraps to Box in row 0, and is back at Name after eight steps.
  std::vector<int> Keys;  // Esc follows
  // Holds the whole set of words, as a key may rewrite more than the selected one: Box going from
  // 01h to 02h also turns Name from 1Eh to 2Eh and Frame from 1Fh to 2Fh.
  ColorArray Expected;    // the record's colours afterwards
};

class ColourKeys : public ColourMenuTest, public testing::WithParamInterface<ColourCase> {};

// The result is true, and the file holds the new colours, exactly when the colours differ.
TEST_P(ColourKeys, GiveTheseColours) {
  const ColourCase& c = GetParam();
  Store(c.Start);
  std::vector<int> keys = c.Keys;
  keys.push_back(Esc);
  const bool changed = Run(Keys(keys));
  EXPECT_EQ(Colors(), c.Expected);
  EXPECT_EQ(changed, c.Expected != c.Start);
  if (changed) {
    EXPECT_EQ(ToArray(ReadBlock(Path).Colors), c.Expected);
  } else {
    EXPECT_TRUE(FileUnchanged());
  }
  EXPECT_EQ(TheApp->Config.Language, 0);
}

// The background row changes the high digit of Menu and copies it to Screen, Box, Shadow, Clock
// and Key, whose low digits stay: Right turns Menu 07h into 17h and Key 04h into 14h. Name and
// Frame are left alone, as their background follows Box. The copy also happens at a bound, so Left
// at 0 turns a stored Screen 31h back into 01h. A stored Menu 87h stays, and the others get
// background 0.
constexpr ColorArray D = DefaultColors;
// Rows: start at 1; Up from 1 is row 0, Down x3 row 4, Down x5 row 6, Up x2 row 7.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ColourKeys,
    testing::Values(
        ColourCase{"LeaveAtOnce", D, {}, D},
        ColourCase{"MenuRightFrom07", D, {Down, Down, Down, Right}, With(D, {{Menu, 0x08}})},
        ColourCase{"MenuLeftAtZeroStays", With(D, {{Menu, 0x00}}), {Down, Down, Down, Left},
                   With(D, {{Menu, 0x00}})},
        ColourCase{"MenuRightAt15Stays", With(D, {{Menu, 0x0F}}), {Down, Down, Down, Right},
                   With(D, {{Menu, 0x0F}})},
        ColourCase{"BackgroundRight", D, {Down, Down, Down, Down, Down, Right},
                   With(D, {{Menu, 0x17}, {Screen, 0x11}, {Box, 0x11}, {Shadow, 0x17}, {Clock, 0x1E},
                            {Key, 0x14}})},
        ColourCase{"BackgroundRightAt7Stays", With(D, {{Menu, 0x77}}), {Down, Down, Down, Down, Down, Right},
                   With(D, {{Menu, 0x77}, {Screen, 0x71}, {Box, 0x71}, {Shadow, 0x77}, {Clock, 0x7E},
                            {Key, 0x74}})},
        ColourCase{"BackgroundLeftAtZeroRestoresRelations",
                   With(D, {{Screen, 0x31}, {Key, 0x54}, {Name, 0x3E}}), {Down, Down, Down, Down, Down, Left},
                   With(D, {{Name, 0x3E}})},
        ColourCase{"BackgroundLeft", With(D, {{Menu, 0x27}, {Screen, 0x21}, {Key, 0x24}}),
                   {Down, Down, Down, Down, Down, Left},
                   With(D, {{Menu, 0x17}, {Screen, 0x11}, {Box, 0x11}, {Shadow, 0x17}, {Clock, 0x1E},
                            {Key, 0x14}})},
        ColourCase{"BoxRight", D, {Up, Right}, With(D, {{Box, 0x02}, {Name, 0x2E}, {Frame, 0x2F}})},
        ColourCase{"BoxRightAt7StillRewrites", With(D, {{Box, 0x07}}), {Up, Right},
                   With(D, {{Box, 0x07}, {Name, 0x7E}, {Frame, 0x7F}})},
        ColourCase{"BoxLeftToZero", D, {Up, Left, Left}, With(D, {{Box, 0x00}, {Name, 0x0E}, {Frame, 0x0F}})},
        // Stored colours beyond the menu's ranges: the rewritten words get no blink bit.
        ColourCase{"StoredBrightBoxGivesNoBlink", With(D, {{Box, 0x0C}}), {Up, Left},
                   With(D, {{Box, 0x0B}, {Name, 0x3E}, {Frame, 0x3F}})},
        ColourCase{"StoredBlinkingMenuGivesNoBlink", With(D, {{Menu, 0x87}, {Screen, 0x81}, {Key, 0x94}}),
                   {Down, Down, Down, Down, Down, Right}, With(D, {{Menu, 0x87}})},
        ColourCase{"BoxKeepsItsBackground", With(D, {{Box, 0x31}}), {Up, Right},
                   With(D, {{Box, 0x32}, {Name, 0x2E}, {Frame, 0x2F}})},
        ColourCase{"NameUpAndBackUndoes", D, {Right, Left}, D},
        ColourCase{"NameRightKeepsBackground", D, {Right}, With(D, {{Name, 0x1F}})},
        ColourCase{"ClockLeft", D, {Down, Left}, With(D, {{Clock, 0x0D}})},
        ColourCase{"FrameLeft", D, {Down, Down, Left}, With(D, {{Frame, 0x1E}})},
        ColourCase{"ShadowRight", D, {Down, Down, Down, Down, Right}, With(D, {{Shadow, 0x08}})},
        ColourCase{"ResetWithEnter", With(D, {{Highlight, 0x4F}, {Menu, 0x30}, {Key, 0x3C}}), {Up, Up, Enter}, D},
        ColourCase{"ResetWithLeft", With(D, {{Highlight, 0x4F}, {Clock, 0x0A}}), {Up, Up, Left}, D},
        ColourCase{"ResetWithRight", With(D, {{Highlight, 0x4F}}), {Up, Up, Right}, D},
        ColourCase{"DownFromResetRowIsBoxRow", D, {Up, Up, Down, Right},
                   With(D, {{Box, 0x02}, {Name, 0x2E}, {Frame, 0x2F}})},
        ColourCase{"DownWrapsAfterEightRows", D, {Down, Down, Down, Down, Down, Down, Down, Down, Right},
                   With(D, {{Name, 0x1F}})},
        ColourCase{"EnterOnColourRowsDoesNothing", With(D, {{Highlight, 0x4F}}),
                   {Up, Enter, Down, Enter, Down, Enter, Down, Enter, Down, Enter, Down, Enter, Down, Enter},
                   With(D, {{Highlight, 0x4F}})},
        ColourCase{"OtherKeysDoNothing", D, {'a', ' ', '7', PgUp, Ext + 60, Ext + 62, Ext + 63, 9}, D}),
    [](const testing::TestParamInfo<ColourCase>& param) { return std::string(param.param.Name); });
// clang-format on

struct LeaveCase {
  const char* Name;
  int Key;
};

class LeaveKeys : public ColourMenuTest, public testing::WithParamInterface<LeaveCase> {};

// Each leave key commits the working copy: a change made before it is saved.
TEST_P(LeaveKeys, CommitTheWorkingCopy) {
  Store(D);
  // Right on the first row raises Name from 1Eh to 1Fh; without that change the leave key would
  // have nothing to save and the result would be false.
  EXPECT_TRUE(Run(Keys({Right, GetParam().Key})));
  EXPECT_EQ(Colors(), With(D, {{Name, 0x1F}}));
  EXPECT_EQ(ToArray(ReadBlock(Path).Colors), Colors());
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveKeys,
                         testing::Values(LeaveCase{"Esc", Esc}, LeaveCase{"X", 'X'},
                                         LeaveCase{"x", 'x'}, LeaveCase{"CtrlC", CtrlC},
                                         LeaveCase{"F10", F10}),
                         [](const testing::TestParamInfo<LeaveCase>& param) {
                           return std::string(param.param.Name);
                         });

TEST_F(ColourMenuTest, WindowAndPreviewMatchTheGoldenDumps) {
  for (uint8_t language = 0; language <= 1; ++language) {
    SCOPED_TRACE(language);
    Store(D, language);
    std::string dump;
    // The dump has to be taken by the step's function, while the menu is still open; once Run
    // returns, the old screen is back.
    Run({{Esc, [&] { dump = DumpRect(Host, 6, 4, 70, 14); }}});
    ExpectGolden(language == 0 ? "colour_de.txt" : "colour_en.txt", dump);
  }
}

TEST_F(ColourMenuTest, GermanShadowRowReadsDifferentlyWhenSelected) {
  Store(D);
  std::string others, selected;
  // Row 5 of the menu is on screen row 10. The first function runs after three Downs, with row 4
  // selected, the second after four, with row 5 selected.
  Run({{Down},
       {Down},
       {Down},
       {Down, [&] { others = Host.TextAt(10, 10, 19); }},
       {Esc, [&] { selected = Host.TextAt(10, 10, 19); }}});
  EXPECT_EQ(others, " Schattenfarben    ");
  EXPECT_EQ(selected, " Schattenfarbe     ");
}

// F3 switches the record's language and saves it; the title stays as opened.
TEST_F(ColourMenuTest, F3SwitchesTheLanguageAndSaves) {
  Store(D);
  std::string top, keyLine, row1, city;
  const bool changed = Run({{F3}, {Esc, [&] {
                                     top = Host.TextAt(6, 4, 65);
                                     keyLine = Host.TextAt(8, 13, 59);
                                     row1 = Host.TextAt(10, 6, 19);
                                     city = Host.TextAt(45, 7, 9);
                                   }}});
  EXPECT_NE(top.find(" Quorvale Farbmenu "), std::string::npos) << top;
  EXPECT_EQ(keyLine, " Use cursor keys ↑↓ to move, and to change ←→   ESC to Exit"_cp);
  EXPECT_EQ(row1, " Cityname color    ");
  EXPECT_EQ(city, "  Nowhere");
  EXPECT_TRUE(changed);
  EXPECT_EQ(TheApp->Config.Language, 1);
  EXPECT_EQ(ReadBlock(Path).Language, 1);
  EXPECT_EQ(Colors(), D);
}

// A switch made and undone is still a switch: the record is written (as a new file).
TEST_F(ColourMenuTest, F3TwiceStillSaves) {
  Store(D);
  struct stat before {};
  struct stat after {};
  ASSERT_EQ(::stat(Path.c_str(), &before), 0);
  EXPECT_TRUE(Run(Keys({F3, F3, Esc})));
  ASSERT_EQ(::stat(Path.c_str(), &after), 0);
  // After two switches the language is 0 again, so the file's content cannot tell whether it was
  // written. The inode number can, as saving puts a new file in place of the old.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(TheApp->Config.Language, 0);
  EXPECT_EQ(ReadBlock(Path).Language, 0);
}

// The record keeps its colours while the menu is open; the menu's frame stays in them.
TEST_F(ColourMenuTest, EditsAWorkingCopy) {
  Store(D);
  ColorArray during{};
  uint8_t frame = 0, interior = 0, preview = 0;
  // Five Downs reach the background row and Right raises it from 0 to 1; the function then looks
  // at record and screen before Esc commits anything.
  Run({{Down}, {Down}, {Down}, {Down}, {Down}, {Right}, {Esc, [&] {
                                                           during = Colors();
                                                           frame = Host.AttrAt(6, 4);
                                                           interior = Host.AttrAt(30, 12);
                                                           preview = Host.AttrAt(41, 6);
                                                         }}});
  EXPECT_EQ(during, D);
  EXPECT_EQ(frame, 0x01);     // the record's ScreenColor, as opened
  EXPECT_EQ(interior, 0x11);  // the working ScreenColor
  EXPECT_EQ(preview, 0x17);   // the working MenuColor inside the preview
}

TEST_F(ColourMenuTest, ResetChangesTheSelectionBarAtOnce) {
  Store(With(D, {{Highlight, 0x4F}}));
  uint8_t before = 0, after = 0;
  // Two Ups lead from row 1 over row 0 to the reset row, on screen row 12. The first function sees
  // the bar in its stored colour, the second sees the same bar after Enter has reset the colours.
  Run({{Up}, {Up}, {Enter, [&] { before = Host.AttrAt(8, 12); }}, {Esc, [&] {
                                                                     after = Host.AttrAt(8, 12);
                                                                   }}});
  EXPECT_EQ(before, 0x4F);
  EXPECT_EQ(after, 0x71);
}

// Help of the colour menu: topic 8 over the menu; a language switch made there is not a change
// of the colour menu; the rows follow at once, the preview's name at the next rebuild.
TEST_F(ColourMenuTest, HelpOpensTopic8) {
  // Name and Frame already fit Box 00h, so the rebuild that Left causes at its bound rewrites them
  // to the same values. With the default words they would change, and the menu would save.
  Store(With(D, {{Box, 0x00}, {Name, 0x0E}, {Frame, 0x0F}}));
  std::string helpTop, row1, cityBefore, cityAfter;
  // F3 goes to the open help, and its function still sees the German header. After the first Esc
  // the rows are English, but the preview's city stays German until Left on the Box row rebuilds
  // it. The letter h opens the help again, so two Escs follow: one for the help, one for the menu.
  const bool changed = Run({{F1},
                            {F3, [&] { helpTop = Host.TextAt(1, 20, 80); }},
                            {Esc},
                            {Up,
                             [&] {
                               row1 = Host.TextAt(10, 6, 19);
                               cityBefore = Host.TextAt(45, 7, 10);
                             }},
                            {Left},  // at its bound: only the rebuild
                            {'h', [&] { cityAfter = Host.TextAt(45, 7, 9); }},
                            {Esc},
                            {Esc}});
  EXPECT_NE(helpTop.find(" [Farbmenü]  Hilfe "_cp), std::string::npos);
  EXPECT_EQ(row1, " Cityname color    ");
  EXPECT_EQ(cityBefore, " Nirgendwo");
  EXPECT_EQ(cityAfter, "  Nowhere");
  EXPECT_FALSE(changed);
  EXPECT_EQ(TheApp->Config.Language, 1);
  // The switch made in the help has reached the record in memory but not the file, which still
  // holds language 0.
  EXPECT_TRUE(FileUnchanged());
}

TEST(ResetColors, GivesTheBuiltInColours) {
  ColorArray working{};
  // A word that ResetColors skipped would keep FFh and fail the comparison.
  working.fill(0xFF);
  ResetColors(working);
  EXPECT_EQ(working, DefaultColors);
}

}  // namespace
}  // namespace quorvale
