// The setup menu: the navigation table, its screens against golden dumps, its keys, and when
// leaving it writes the program file.
#include "setup/SetupMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "GoldenDump.h"
#include "ProgramFile.h"
#include "Typist.h"
#include "core/App.h"
#include "core/Text.h"
#include "host/Files.h"
#include "screen/Popup.h"
#include "store/SelfStore.h"

namespace quorvale {
namespace {

using namespace literals;

constexpr int Enter = 13, Esc = 27, Tab = 9;

// Counts the saves: every save puts a new copy of the program file in place with one rename.
class CountingFiles : public PosixFiles {
 public:
  // The count goes up before the real rename runs, so a save whose rename fails is counted too.
  int Rename(const std::string& from, const std::string& to) override {
    ++Renames;
    return PosixFiles::Rename(from, to);
  }
  int Renames = 0;
};

// One menu session with its own program file in a temporary folder. The order of the members
// matters: User and TheApp take Host in their initialisers, so Host must be built before them, and
// Files stands before Host so that the file layer Host points to outlives it.
struct MenuRun {
  TempDir Dir;
  CountingFiles Files;
  FakeHost Host;
  Typist User{Host};
  App TheApp{Host, Host.Pc};
  std::string Path;

  // Puts the record into a program file, points the host at it and loads the settings from there
  // into the running configuration. Tests that set fields of TheApp.Config afterwards change only
  // the copy in memory, not the file. The clock starts at a fixed 10:00:00 so that no result
  // depends on the real time.
  explicit MenuRun(const ConfigRecord& record = ShippedConfig()) {
    Host.FileLayer = &Files;
    Host.ExecutablePath = MakeProgramFile(Dir.Path(), record);
    LoadConfig(TheApp.Store, std::span<uint8_t, BlockSize>(
                                 reinterpret_cast<uint8_t*>(&TheApp.Config), BlockSize));
    Host.SetTime(10, 0, 0);
  }
  // Queues the whole script before the menu starts, because SetupMenu returns only once the menu
  // is left. Steps made from a lambda run at their place in the script, while the menu is still
  // open. A script must therefore end with a key that leaves, and a step left over means that an
  // earlier key already closed the menu.
  void Run(std::initializer_list<Step> steps) {
    User.Type(steps);
    SetupMenu(MenuOf(TheApp));
    EXPECT_EQ(User.StepsLeft(), 0u) << "the menu left before the script ended";
  }
  // Reads the settings block back from the program file, so it shows what was really written and
  // not what TheApp.Config holds in memory.
  ConfigRecord Saved() { return ReadBlock(Host.ExecutablePath); }
  uint8_t Attr(int x, int y) { return Host.AttrAt(x, y); }
  // The whole text screen as raw bytes: 80 x 25 cells of two bytes, character and attribute, make
  // 4000. Comparing two of these strings also finds a change of colour alone.
  std::string Screen() {
    return std::string(reinterpret_cast<const char*>(Host.Pc.ScreenCells()), 4000);
  }
};

// --- the navigation table ---

struct Move {
  // One key press: the selection before it, the scan code and the selection expected after it. The
  // scan codes of the arrows are 77 right, 75 left, 80 down and 72 up.
  SetupSelection From;
  int Scan;
  SetupSelection To;
};

// Rows 4 and 6 both exist, so a move up or down from here stays inside the table. The edges behave
// differently and have entries of their own with the literal rows 1 and 9.
constexpr int R = 5;  // a city row in the middle of the table

// The city row is part of every expected result, also for the items below the table, where it is
// merely carried along. Up from the name in row 1 gives {SaveExitField, 1}, for example. Coming
// back into the table does not use the carried row: Left or Up from the clock count enters at row
// 9, Right or Down from save and exit at row 1.
const Move Moves[] = {
    // name of city r
    {{CityNameField, R}, 77, {LocalOffsetField, R}},
    {{CityNameField, R}, 75, {DstOffsetField, R - 1}},
    {{CityNameField, 1}, 75, {SaveExitField, 1}},
    {{CityNameField, R}, 80, {CityNameField, R + 1}},
    {{CityNameField, 9}, 80, {ClockCountField, 9}},
    {{CityNameField, R}, 72, {CityNameField, R - 1}},
    {{CityNameField, 1}, 72, {SaveExitField, 1}},
    // local offset of city r
    {{LocalOffsetField, R}, 77, {DstOffsetField, R}},
    {{LocalOffsetField, R}, 75, {CityNameField, R}},
    {{LocalOffsetField, R}, 80, {LocalOffsetField, R + 1}},
    {{LocalOffsetField, 9}, 80, {ClockCountField, 9}},
    {{LocalOffsetField, R}, 72, {LocalOffsetField, R - 1}},
    {{LocalOffsetField, 1}, 72, {SaveExitField, 1}},
    // daylight-saving offset of city r
    {{DstOffsetField, R}, 77, {CityNameField, R + 1}},
    {{DstOffsetField, 9}, 77, {ClockCountField, 9}},
    {{DstOffsetField, R}, 75, {LocalOffsetField, R}},
    {{DstOffsetField, R}, 80, {DstOffsetField, R + 1}},
    {{DstOffsetField, 9}, 80, {ClockCountField, 9}},
    {{DstOffsetField, R}, 72, {DstOffsetField, R - 1}},
    {{DstOffsetField, 1}, 72, {SaveExitField, 1}},
    // the items below the table keep the city row, except where they enter the table
    {{ClockCountField, R}, 77, {DisplaySecondsField, R}},
    {{ClockCountField, R}, 75, {DstOffsetField, 9}},
    {{ClockCountField, R}, 80, {DisplaySecondsField, R}},
    {{ClockCountField, R}, 72, {CityNameField, 9}},
    {{DisplaySecondsField, R}, 77, {ClearScreenField, R}},
    {{DisplaySecondsField, R}, 75, {ClockCountField, R}},
    {{DisplaySecondsField, R}, 80, {ClearScreenField, R}},
    {{DisplaySecondsField, R}, 72, {ClockCountField, R}},
    {{ClearScreenField, R}, 77, {LanguageField, R}},
    {{ClearScreenField, R}, 75, {DisplaySecondsField, R}},
    {{ClearScreenField, R}, 80, {LanguageField, R}},
    {{ClearScreenField, R}, 72, {DisplaySecondsField, R}},
    {{LanguageField, R}, 77, {ColourMenuField, R}},
    {{LanguageField, R}, 75, {ClearScreenField, R}},
    {{LanguageField, R}, 80, {ColourMenuField, R}},
    {{LanguageField, R}, 72, {ClearScreenField, R}},
    {{ColourMenuField, R}, 77, {SaveExitField, R}},
    {{ColourMenuField, R}, 75, {LanguageField, R}},
    {{ColourMenuField, R}, 80, {SaveExitField, R}},
    {{ColourMenuField, R}, 72, {LanguageField, R}},
    {{SaveExitField, R}, 77, {CityNameField, 1}},
    {{SaveExitField, R}, 75, {ColourMenuField, R}},
    {{SaveExitField, R}, 80, {CityNameField, 1}},
    {{SaveExitField, R}, 72, {ColourMenuField, R}},
    // other keys keep the selection
    {{LocalOffsetField, R}, 71, {LocalOffsetField, R}},
    {{ClockCountField, R}, 59, {ClockCountField, R}},
};

TEST(SetupNavigation, Table) {
  for (const Move& m : Moves) {
    SetupSelection to = MoveSelection(m.From, static_cast<uint8_t>(m.Scan));
    EXPECT_EQ(to, m.To) << "from item " << m.From.Field << " city " << m.From.City << " scan "
                        << m.Scan << ": got item " << to.Field << " city " << to.City;
  }
}

// The 33 steps are 9 cities with 3 fields each, which makes 27, and the 6 items below the table.
TEST(SetupNavigation, RightWalksEveryItemOnceAndLeftWalksBack) {
  SetupSelection s;
  std::vector<SetupSelection> seen;
  for (int i = 0; i < 33; ++i) {
    seen.push_back(s);
    s = MoveSelection(s, 77);
  }
  // The 33rd Right goes from save and exit back to the first name, which closes the circle at the
  // default selection.
  EXPECT_EQ(s, SetupSelection{});
  // The first Left from the start wraps to save and exit, the last item seen, so the list is
  // compared from its end.
  for (int i = 32; i >= 0; --i) {
    s = MoveSelection(s, 75);
    EXPECT_EQ(s.Field, seen[static_cast<std::size_t>(i)].Field);
    // The row is compared only inside the table, since below it the two directions carry different
    // rows: Right leaves the table from row 9 and keeps 9, while Left enters the lower items from
    // row 1 and keeps 1. The comparison relies on the three table columns having the lowest field
    // values.
    if (s.Field <= DstOffsetField) {
      EXPECT_EQ(s.City, seen[static_cast<std::size_t>(i)].City);
    }
  }
}

// --- the screen ---

// The menu window with its frame and shadow.
std::string MenuDump(FakeHost& host) { return DumpRect(host, 5, 2, 80, 21); }

TEST(SetupScreen, GermanMatchesGoldenDump) {
  MenuRun run;
  run.TheApp.Time.DstActive = true;
  std::string dump;
  // The dump has to be taken inside the script, because leaving the menu puts the screen beneath
  // it back. The comparison can then wait until the run is over.
  run.Run({Step([&] { dump = MenuDump(run.Host); }), Esc});
  ExpectGolden("setup_de.txt", dump);
}

TEST(SetupScreen, EnglishMatchesGoldenDump) {
  MenuRun run;
  run.TheApp.Config.Language = 1;
  run.TheApp.Time.DstActive = true;
  std::string dump;
  run.Run({Step([&] { dump = MenuDump(run.Host); }), Esc});
  ExpectGolden("setup_en.txt", dump);
}

// The two languages put the mark in different places: German shows a single character in the
// heading row, English a word in the row below. Both places are read in every case, so a mark in
// the wrong row fails as well.
TEST(SetupScreen, DaylightMarkOnlyWhenActive) {
  for (uint8_t language = 0; language <= 1; ++language) {
    for (bool active : {false, true}) {
      MenuRun run;
      run.TheApp.Config.Language = language;
      run.TheApp.Time.DstActive = active;
      std::string heading, below;
      run.Run({Step([&] {
                 heading = run.Host.TextAt(70, 5, 8);
                 below = run.Host.TextAt(70, 6, 8);
               }),
               Esc});
      SCOPED_TRACE(testing::Message() << "language " << int(language) << " active " << active);
      if (language == 0) {
        // The mark with three blanks and four more make the 8 characters read, so nothing else may
        // stand beside it.
        EXPECT_EQ(heading, active ? "\xFB   " + std::string(4, ' ') : std::string(8, ' '));
        EXPECT_EQ(below, std::string(8, ' '));
      } else {
        EXPECT_EQ(heading, " offset ");  // the end of the heading, never covered
        EXPECT_EQ(below, active ? "[active]" : std::string(8, ' '));
      }
    }
  }
}

// The mark shows the decision of the zone where it has rules (Berlin, also where the built-in
// rule says otherwise), as of the board's last clock reading; else the built-in rule's (Tokyo).
TEST(SetupScreen, DaylightMarkFollowsTheZone) {
  // The clock is set to the given UTC time, then runs on for RunFor seconds before the menu opens.
  // In the third case Berlin starts at 00:59:59 UTC on 25 October, still in summer time. One
  // second later it is 01:00:00, the moment the change takes place, and no mark is expected.
  struct Case {
    const char* Zone;
    int Month, Day, Hour, Minute, Second;  // UTC, 2026
    double RunFor;                         // seconds the board ran before the menu opened
    bool Marked;
  } cases[] = {
      {"Europe/Berlin", 10, 10, 12, 0, 0, 0, true},   {"Europe/Berlin", 3, 25, 12, 0, 0, 0, false},
      {"Europe/Berlin", 10, 25, 0, 59, 59, 1, false},  // the board ran across the change
      {"Asia/Tokyo", 7, 1, 3, 0, 0, 0, true},         {"Asia/Tokyo", 10, 10, 3, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    for (uint8_t language = 0; language <= 1; ++language) {
      SCOPED_TRACE(testing::Message()
                   << c.Zone << " " << c.Month << "-" << c.Day << " language " << int(language));
      MenuRun run;
      run.TheApp.Config.Language = language;
      run.Host.SetZoneTime(c.Zone, 2026, c.Month, c.Day, c.Hour, c.Minute, c.Second);
      // The order matters here: the time base starts from the zone time just set, and the clock is
      // read again only after it has advanced. Without that second reading the board's last
      // reading would still be the one from before the change.
      InitTimeBase(run.TheApp.Time, run.Host);
      run.Host.Advance(c.RunFor);
      ReadClock(run.TheApp.Time, run.Host);
      std::string mark;
      run.Run({Step([&] {
                 mark = language == 0 ? run.Host.TextAt(70, 5, 1) : run.Host.TextAt(70, 6, 8);
               }),
               Esc});
      // An unmarked case expects blanks of the same width as the text read: one for German, eight
      // for English.
      EXPECT_EQ(mark, !c.Marked       ? std::string(language == 0 ? 1 : 8, ' ')
                      : language == 0 ? "\xFB"
                                      : "[active]");
    }
  }
}

TEST(SetupScreen, ScreenBeneathComesBack) {
  MenuRun run;
  // 2000 characters fill all 80 x 25 cells with a pattern unlike the menu's, so any cell that is
  // not restored shows.
  PutText(run.TheApp.Screen, 1, 1, std::string(2000, 'x'), 0x1E);
  const std::string before = run.Screen();
  // The text window is kept separately, because its corners are not part of the screen cells and a
  // comparison of the cells alone would miss a change to them.
  const TextWindow window = run.Host.Pc.Window();
  run.Run({Right, Down, Esc});
  EXPECT_EQ(run.Screen(), before);
  EXPECT_EQ(run.Host.Pc.Window().WindowTopLeft, window.WindowTopLeft);
  EXPECT_EQ(run.Host.Pc.Window().WindowBottomRight, window.WindowBottomRight);
}

TEST(SetupScreen, ColoursComeFromTheRecord) {
  MenuRun run;
  // All nine values differ, so a cell painted with the wrong entry is noticed. The checks below
  // use entry 0 for the selected item, entry 1 for normal text, entry 2 for the frame and the
  // empty inside, and entry 8 for the key names.
  FromArray(run.TheApp.Config.Colors, {0x4F, 0x30, 0x02, 0x1F, 0x01, 0x1E, 0x07, 0x0E, 0x3C});
  std::string seen;
  run.Run({Step([&] {
             EXPECT_EQ(run.Attr(13, 6), 0x4F);  // the selected name
             EXPECT_EQ(run.Attr(13, 7), 0x30);  // another name
             EXPECT_EQ(run.Attr(9, 19), 0x3C);  // F1
             EXPECT_EQ(run.Attr(8, 19), 0x30);  // its bracket
             EXPECT_EQ(run.Attr(40, 4), 0x02);  // an empty cell of the inside
             EXPECT_EQ(run.Attr(5, 2), 0x02);   // the frame
           }),
           Esc});
}

// The attribute at the cell of each item, for checking the highlight.
struct ItemCell {
  int X, Y;
};

// City r stands in screen row r + 5. The script reaches the local offset of city 3 in row 8, and
// Tab then moves on as Right does. Three Ups pass cities 2 and 1 and wrap to save and exit. Six
// more climb through the lower items to the name of city 9 in row 14. Where an item lists two
// cells, both must be highlighted, which shows that the highlight covers more than its first
// character.
TEST(SetupScreen, HighlightFollowsSelection) {
  MenuRun run;
  // Builds a step that runs later, after this lambda has returned. The cell lists are therefore
  // captured by value, while run may be captured by reference because it outlives the script.
  auto highlighted = [&](std::vector<ItemCell> on, std::vector<ItemCell> off) {
    return Step([&run, on, off] {
      for (auto c : on) EXPECT_EQ(run.Attr(c.X, c.Y), 0x71) << c.X << "," << c.Y;
      for (auto c : off) EXPECT_EQ(run.Attr(c.X, c.Y), 0x07) << c.X << "," << c.Y;
    });
  };
  // clang-format off
  run.Run({highlighted({{13, 6}}, {{37, 6}, {13, 7}}),
           Right, highlighted({{37, 6}, {39, 6}}, {{13, 6}, {37, 7}}),
           Down, Down, highlighted({{37, 8}}, {{37, 6}, {37, 7}, {13, 8}}),
           Tab, highlighted({{60, 8}}, {{37, 8}}),
           Up, Up, Up, highlighted({{57, 19}, {74, 19}}, {{60, 6}}),
           Up, highlighted({{39, 19}, {46, 19}}, {{57, 19}}),
           Up, highlighted({{25, 19}, {31, 19}}, {{39, 19}}),
           Up, highlighted({{29, 17}, {32, 17}}, {{25, 19}}),
           Up, highlighted({{28, 16}, {30, 16}}, {{29, 17}}),
           Up, highlighted({{28, 15}}, {{28, 16}}),
           Up, highlighted({{13, 14}, {32, 14}}, {{28, 15}, {13, 6}}),
           Esc});
  // clang-format on
}

TEST(SetupScreen, HeldDownKeyMovesOncePerRedraw) {
  MenuRun run;
  run.Run({Step([&] {
             // Four Rights in the keyboard buffer at once: the first acts, the rest is discarded.
             for (int i = 0; i < 3; ++i) run.Host.PushExtended(77);
           }),
           Right, Step([&] {
             EXPECT_EQ(run.Attr(37, 6), 0x71);
             // A second Right taken from the buffer would have highlighted this cell, the
             // daylight-saving offset of city 1.
             EXPECT_EQ(run.Attr(60, 6), 0x07);
           }),
           Esc});
}

// --- keys ---

TEST(SetupKeys, EnterTogglesClearScreen) {
  // Four Ups from the first name pass save and exit, the colour menu and the language to reach the
  // clear-screen item. Three Enters then go from yes to no, to yes and to no again. An odd number
  // is needed for the value to differ from the shipped one at the end. The shorter word is padded
  // to four characters so that it fully covers "Nein".
  MenuRun run;
  run.Run({Up, Up, Up, Up, Step([&] { EXPECT_EQ(run.Host.TextAt(29, 17, 4), " Ja "); }), Enter,
           Step([&] { EXPECT_EQ(run.Host.TextAt(29, 17, 4), "Nein"); }), Enter,
           Step([&] { EXPECT_EQ(run.Host.TextAt(29, 17, 4), " Ja "); }), Enter, Esc});
  EXPECT_EQ(run.TheApp.Config.ClearScreen, 0);
  EXPECT_EQ(run.Saved().ClearScreen, 0);
  EXPECT_TRUE(run.TheApp.Run.ConfigChanged);
}

TEST(SetupKeys, EnglishClearScreenWords) {
  MenuRun run;
  run.TheApp.Config.Language = 1;
  run.Run({Step([&] { EXPECT_EQ(run.Host.TextAt(29, 17, 3), "Yes"); }), Up, Up, Up, Up, Enter,
           Step([&] { EXPECT_EQ(run.Host.TextAt(29, 17, 3), " No"); }), Esc});
}

// Both ways of switching are used in one run: F3 goes from German to English, and Enter on the
// language item, three Ups from the first name, goes back to German. The heading in row 5 tells
// which language is drawn.
TEST(SetupKeys, LanguageItemAndF3RedrawInTheOtherLanguage) {
  MenuRun run;
  run.Run({F3, Step([&] {
             EXPECT_EQ(run.Host.TextAt(13, 5, 8), "Location");
             EXPECT_EQ(run.Attr(13, 6), 0x71);  // the selection survives the redraw
           }),
           Up, Up, Up, Enter, Step([&] {
             EXPECT_EQ(run.Host.TextAt(13, 5, 9), "Stadtname");
             EXPECT_EQ(run.Attr(25, 19), 0x71);
           }),
           Esc});
  EXPECT_EQ(run.TheApp.Config.Language, 0);
}

// The script is queued in parts, because the name goes through TypeText between two groups of
// steps, so the test calls SetupMenu itself instead of Run.
TEST(SetupKeys, EnterEditsTheSelectedField) {
  MenuRun run;
  run.User.Type({Enter});
  // The _cp literal gives the name in the code page of the screen and the record, as the
  // comparisons with the screen text and the stored names below need it.
  run.User.TypeText("Zürich"_cp);
  run.User.Type({Enter, Step([&] {
                   EXPECT_EQ(run.Host.TextAt(13, 6, 20), PadText("Zürich"_cp, 20));
                   EXPECT_EQ(run.Attr(13, 6), 0x71);
                 }),
                 Right, Enter, '1', '2', Enter, Esc});
  SetupMenu(MenuOf(run.TheApp));
  EXPECT_EQ(CityName(run.TheApp.Config, 1), "Zürich"_cp);
  // The offsets are indexed from 0 while CityName counts cities from 1, so index 0 here belongs to
  // city 1.
  EXPECT_EQ(run.TheApp.Config.LocalOffset[0], 12);
  EXPECT_EQ(CityName(run.Saved(), 1), "Zürich"_cp);
  // Two fields were edited but there is one rename: confirming a field does not save, leaving the
  // menu does.
  EXPECT_EQ(run.Files.Renames, 1);
}

TEST(SetupKeys, MeaninglessKeysAreIgnoredSilently) {
  MenuRun run;
  const ConfigRecord before = run.TheApp.Config;
  std::string screen;
  run.Run({Step([&] { screen = run.Screen(); }), 'A', 'q', '1', 8, Home, F5, Ext + 133, 0x81,
           Step([&] { EXPECT_EQ(run.Screen(), screen); }), Esc});
  // Besides leaving the screen, the record and the file alone, such a key must not sound a tone.
  EXPECT_TRUE(run.Host.Tones.empty());
  EXPECT_EQ(std::memcmp(&before, &run.TheApp.Config, sizeof before), 0);
  EXPECT_EQ(run.Files.Renames, 0);
}

// One Right selects the local offset, and both F1 and 'h' must open its topic. The title is
// searched for within the line, so its exact column does not matter. Help is closed once with Esc
// and once with Enter, and each time the screen must match byte for byte. Looking at help does not
// count as a change, so nothing is saved.
TEST(SetupKeys, HelpOpensTheTopicOfTheItem) {
  MenuRun run;
  std::string screen;
  run.Run({Right, Step([&] { screen = run.Screen(); }), F1, Step([&] {
             EXPECT_NE(run.Host.TextAt(13, 6, 59).find("[Ortszeit-Offset]"), std::string::npos);
           }),
           Esc, Step([&] { EXPECT_EQ(run.Screen(), screen); }), 'h', Step([&] {
             EXPECT_NE(run.Host.TextAt(13, 6, 59).find("[Ortszeit-Offset]"), std::string::npos);
           }),
           Enter, Step([&] { EXPECT_EQ(run.Screen(), screen); }), Esc});
  EXPECT_EQ(run.Files.Renames, 0);
}

// The first Esc closes only the help window, and the menu beneath must then appear in the language
// chosen there. The second Esc leaves the menu and saves that language.
TEST(SetupKeys, LanguageSwitchedInHelpRedrawsTheMenu) {
  MenuRun run;
  run.Run({F1, F3, Esc, Step([&] {
             EXPECT_EQ(run.Host.TextAt(13, 5, 8), "Location");
             EXPECT_EQ(run.Host.TextAt(8, 19, 10), "<F1> Help ");
           }),
           Esc});
  EXPECT_EQ(run.TheApp.Config.Language, 1);
  EXPECT_EQ(run.Saved().Language, 1);
  EXPECT_EQ(run.Files.Renames, 1);
}

TEST(SetupKeys, ColourMenuWithoutChangeKeepsScreenUntilNextMove) {
  MenuRun run;
  std::string screen;
  // The first Esc leaves only the colour menu. The Right after it shows that the setup menu still
  // takes keys and draws the new selection.
  run.Run({Step([&] { screen = run.Screen(); }), F4, Esc,
           Step([&] { EXPECT_EQ(run.Screen(), screen); }), Right,
           Step([&] { EXPECT_EQ(run.Attr(37, 6), 0x71); }), Esc});
  // The colour menu wrote nothing, but its visit counts as a change.
  EXPECT_TRUE(run.TheApp.Run.ConfigChanged);
  EXPECT_EQ(run.Files.Renames, 1);
}

// Two Ups from the first name reach the colour item. F3 is pressed inside the colour menu, so the
// English heading after Esc shows that the setup menu is redrawn in a language switched there.
TEST(SetupKeys, ColourItemOpensTheColourMenu) {
  MenuRun run;
  run.Run({Up, Up, Enter, F3, Esc, Step([&] { EXPECT_EQ(run.Host.TextAt(13, 5, 8), "Location"); }),
           Esc});
  EXPECT_EQ(run.TheApp.Config.Language, 1);
}

// --- leaving ---

TEST(SetupLeave, EscapeAtOnceWritesNothing) {
  MenuRun run;
  // A value no clock reading gives, so any restart of the timer would show.
  run.TheApp.Time.DisplayStart = -1;
  run.Run({Esc});
  EXPECT_EQ(run.Files.Renames, 0);
  EXPECT_FALSE(run.TheApp.Run.ConfigChanged);
  EXPECT_EQ(run.TheApp.Time.DisplayStart, -1);  // duration 0: the timer stays as it was
}

TEST(SetupLeave, ChangeFlagAlreadySetWrites) {
  MenuRun run;
  // The flag is set before the menu opens, and leaving then writes although nothing was changed
  // inside. Saving does not clear the flag.
  run.TheApp.Run.ConfigChanged = true;
  run.Run({Esc});
  EXPECT_EQ(run.Files.Renames, 1);
  EXPECT_TRUE(run.TheApp.Run.ConfigChanged);
}

// What counts is the language at the end: two switches lead back to German, so there is nothing to
// write.
TEST(SetupLeave, LanguageSwitchedTwiceWritesNothing) {
  MenuRun run;
  run.Run({F3, F3, Esc});
  EXPECT_EQ(run.TheApp.Config.Language, 0);
  EXPECT_EQ(run.Files.Renames, 0);
}

TEST(SetupLeave, LanguageSwitchedOnceWrites) {
  MenuRun run;
  run.Run({F3, Esc});
  EXPECT_EQ(run.Files.Renames, 1);
  EXPECT_EQ(run.Saved().Language, 1);
}

TEST(SetupLeave, ChangeThenEscapeWritesOnce) {
  MenuRun run;
  run.Run({Down, Down, Right, Enter, '-', '5', Enter, Esc});
  EXPECT_EQ(run.Files.Renames, 1);
  ConfigRecord expected = ShippedConfig();
  // Two Downs and a Right lead to the local offset of city 3, which has index 2. Comparing the
  // whole record with the shipped one plus this single change shows that no other byte was
  // altered.
  expected.LocalOffset[2] = -5;
  ConfigRecord saved = run.Saved();
  EXPECT_EQ(std::memcmp(&saved, &expected, sizeof saved), 0);
}

TEST(SetupLeave, EveryLeaveKeySaves) {
  const std::vector<int> leaveKeys[] = {{'S'}, {'s'}, {'X'}, {'x'},         {' '},
                                        {3},   {F10}, {Esc}, {Right, Enter}};
  // Each key gets a fresh run with its own program file, so the single rename and the saved value
  // belong to that key alone. The two Rights after the toggle stop at the colour item, where Enter
  // alone would open the colour menu. That is why the last entry moves Right once more before its
  // Enter.
  for (const auto& keys : leaveKeys) {
    MenuRun run;
    // Select the clear-screen item and toggle it, then leave (Right, Enter: save and exit).
    run.User.Type({Up, Up, Up, Up, Enter, Right, Right});
    for (int k : keys) run.User.Type({k});
    SetupMenu(MenuOf(run.TheApp));
    SCOPED_TRACE(testing::Message() << "leave key " << keys.back());
    EXPECT_EQ(run.User.StepsLeft(), 0u);
    EXPECT_EQ(run.Files.Renames, 1);
    EXPECT_EQ(run.Saved().ClearScreen, 0);
  }
}

// The clock is moved on while the menu is open, so a start taken at opening would give 10:00:00,
// or 36000 seconds. Expected is the time of leaving, 11:30:15.50, which is 41415.5 seconds since
// midnight.
TEST(SetupLeave, DisplayTimerRestartsAtLeaving) {
  MenuRun run;
  run.TheApp.Config.DisplaySeconds = 5;
  run.TheApp.Time.DisplayStart = 0;
  run.Run({Step([&] { run.Host.SetTime(11, 30, 15, 50); }), Esc});
  EXPECT_DOUBLE_EQ(run.TheApp.Time.DisplayStart, 11 * 3600 + 30 * 60 + 15.5);
}

TEST(SetupLeave, KeysAfterLeavingAreNotRead) {
  MenuRun run;
  // Run cannot be used here, as it requires that no step is left, while this test expects the 'q'
  // to remain unread.
  run.User.Type({Esc, 'q'});
  SetupMenu(MenuOf(run.TheApp));
  EXPECT_EQ(run.User.StepsLeft(), 1u);
}

}  // namespace
}  // namespace quorvale
