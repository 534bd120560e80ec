/*
 * Runs the setup menu's field editor with scripted keys on an emulated PC and checks what comes
 * out: the returned text, the cells drawn, the cursor, the tones and the change flag. The editor
 * tests build an EditorRun, queue the keys, call the editor and then read the results back from
 * the host and the App. ReadNumber is tested on its own with a table of texts. The
 * EditSelectedField tests cover the whole path, from keys through text and number to the config
 * record, where a refused value costs one tone and leaves the record alone.
 */
#include "setup/FieldEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "Typist.h"
#include "core/App.h"
#include "core/Text.h"
#include "screen/Cursor.h"
#include "screen/Popup.h"

namespace quorvale {
namespace {

using namespace literals;

// Keys in a script: ordinary codes as they are, extended keys as Ext + scan code.
constexpr int Enter = 13, Esc = 27, Tab = 9, Backspace = 8;

// One piece of a script, either a single key code or a run of characters. The constructors convert
// implicitly so that a list such as {Right, "X", Enter} can mix both.
struct ScriptPart {
  ScriptPart(int key) : Keys{key} {}   // NOLINT: implicit by design
  ScriptPart(std::string_view text) {  // NOLINT
    // Going through uint8_t keeps code page 437 characters above 127 positive where char is
    // signed; otherwise they would become negative key codes.
    for (char c : text) Keys.push_back(static_cast<uint8_t>(c));
  }
  // A string literal needs its own constructor: going from const char* to string_view to
  // ScriptPart would take two user-defined conversions, and the language allows only one
  // implicitly.
  ScriptPart(const char* text) : ScriptPart(std::string_view(text)) {}  // NOLINT
  std::vector<int> Keys;
};

// Joins the parts in order into one flat key list: {Right, "XY", Enter} gives four keys, namely
// Right, 88, 89 and 13.
std::vector<int> Script(std::initializer_list<ScriptPart> parts) {
  std::vector<int> keys;
  for (const auto& p : parts) keys.insert(keys.end(), p.Keys.begin(), p.Keys.end());
  return keys;
}

// The typist, and whether the cursor showed at every key the editor read.
class CursorWatch : public Typist {
 public:
  explicit CursorWatch(FakeHost& host) : Typist(host), Watched(host.Pc) {}
  void Reading() override {
    // The state is noted before the base class gets its turn, so it is what the editor had set
    // when it asked for the key.
    CursorShownAtRead.push_back(Watched.CursorVisible());
    Typist::Reading();
  }
  std::vector<bool> CursorShownAtRead;

 private:
  // Only a reference, so the host must outlive the watch.
  const EmulatedPc& Watched;
};

// The order of the members matters: User and TheApp keep hold of Host, so it must be built before
// them and destroyed after them.
struct EditorRun {
  FakeHost Host;
  CursorWatch User{Host};
  App TheApp{Host, Host.Pc};
  std::vector<uint8_t> Before;

  EditorRun() {
    // The field editor runs inside the setup menu's window.
    Host.Pc.SetWindow(6, 3, 77, 19);
    // 25 rows of 80 cells, each a character byte and an attribute byte, make 4000 bytes. The copy
    // is the reference for OnlyFieldWritten, so whatever is drawn after this point counts as a
    // change.
    Before.assign(Host.Pc.ScreenCells(), Host.Pc.ScreenCells() + 4000);
  }
  std::string Edit(uint8_t column, uint8_t row, uint8_t width, std::string_view initial,
                   const std::vector<int>& keys) {
    // The keys must be queued before the call, because EditField reads them while it runs and
    // returns only when the edit is over.
    User.Type(keys);
    return EditField(EditorOf(MenuOf(TheApp)), column, row, width, initial);
  }
  // Every cell outside the field as it was before the edit.
  bool OnlyFieldWritten(int column, int row, int width) {
    // Columns and rows count from 1. A field that is not on the given cells makes this fail, since
    // its cells are then compared too.
    const uint8_t* now = Host.Pc.ScreenCells();
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        if (y == row && x >= column && x < column + width) continue;
        // Two bytes per cell, row by row: column 13 in row 6 is at (5 * 80 + 12) * 2 = 824, with
        // its attribute at 825.
        std::size_t at = static_cast<std::size_t>((y - 1) * 80 + (x - 1)) * 2;
        if (now[at] != Before[at] || now[at + 1] != Before[at + 1]) return false;
      }
    return true;
  }
  // Gathers one attribute per cell into a string, so that a whole field can be compared at once
  // with a string of equal bytes.
  std::string FieldAttrs(int column, int row, int width) {
    std::string attrs;
    for (int x = column; x < column + width; ++x) attrs += static_cast<char>(Host.AttrAt(x, row));
    return attrs;
  }
};

struct EditorCase {
  const char* Name;
  std::string_view Initial;
  std::vector<int> Keys;
  std::string_view Result;
  int Position;  // where the cursor stands at the end, 1 = the field's first cell
  std::size_t Beeps;
  // Expected ConfigChanged after the edit. In the table it is true just where Result differs from
  // Initial, so stripping trailing blanks counts as a change, while typing followed by Escape does
  // not.
  bool Changed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditorCase. Without it a failure would show the struct's raw bytes.
void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.Name; }

// Exactly as long as the name field is wide. Typing it leaves the cursor at position 21, one cell
// behind the field, where further characters, Right and Delete are refused.
constexpr std::string_view Full = "ABCDEFGHIJKLMNOPQRST";

// clang-format off
const EditorCase NameCases[] = {
    {"EnterFirstKeepsText", "Aschaffenburg", Script({Enter}), "Aschaffenburg", 1, 0, false},
    {"EscapeFirstKeepsText", "Aschaffenburg", Script({Esc}), "Aschaffenburg", 1, 0, false},
    {"EscapeAfterChangesRestores", "Aschaffenburg", Script({"Xy", Delete, Esc}), "Aschaffenburg", 3, 0, false},
    {"FirstCharacterReplacesText", "Aschaffenburg", Script({"B", Enter}), "B", 2, 0, true},
    {"DeleteFirstEditsText", "Aschaffenburg", Script({Delete, Enter}), "schaffenburg", 1, 0, true},
    {"RightFirstEditsText", "Aschaffenburg", Script({Right, "X", Enter}), "AXchaffenburg", 3, 0, true},
    {"LeftFirstRefused", "Aschaffenburg", Script({Left, Enter}), "Aschaffenburg", 1, 1, false},
    {"InsertFirstRefused", "Aschaffenburg", Script({Insert, Enter}), "Aschaffenburg", 1, 1, false},
    {"OtherExtendedFirstRefused", "Aschaffenburg", Script({Home, Enter}), "Aschaffenburg", 1, 1, false},
    {"TabFirstIgnored", "Aschaffenburg", Script({Tab, "X", Enter}), "X", 2, 0, true},
    {"TabFirstThenRight", "Aschaffenburg", Script({Tab, Right, "X", Enter}), "AXchaffenburg", 3, 0, true},
    {"TabLaterIgnored", "Aschaffenburg", Script({Right, Tab, "X", Enter}), "AXchaffenburg", 3, 0, true},
    {"LeftAtFirstCellRefused", "Aschaffenburg", Script({Right, Left, Left, Enter}), "Aschaffenburg", 1, 1, false},
    {"BackspaceAtFirstCellRefused", "Aschaffenburg", Script({Right, Left, Backspace, Enter}), "Aschaffenburg", 1, 1, false},
    {"BackspaceDeletesLeft", "Aschaffenburg", Script({Right, Backspace, Enter}), "schaffenburg", 1, 0, true},
    {"DeleteInTheMiddle", "Aschaffenburg", Script({Right, Right, Delete, Enter}), "Ashaffenburg", 3, 0, true},
    {"InsertOpensGap", "Aschaffenburg", Script({Right, Insert, Enter}), "A schaffenburg", 2, 0, true},
    {"OtherExtendedLaterRefused", "Aschaffenburg", Script({Right, Up, Home, Enter}), "Aschaffenburg", 2, 2, false},
    {"TypingOverwrites", "Aschaffenburg", Script({Right, Right, "XY", Enter}), "AsXYaffenburg", 5, 0, true},
    {"TwentyCharactersEndBehindField", "Aschaffenburg", Script({Full, Enter}), Full, 21, 0, true},
    {"BehindFieldRefusesTypeRightDelete", "", Script({Full, "u", Right, Delete, Enter}), Full, 21, 3, true},
    {"BehindFieldBackspaceDeletesLast", "", Script({Full, Backspace, Enter}), "ABCDEFGHIJKLMNOPQRS", 20, 0, true},
    {"InsertOnFullNameLosesLast", Full, Script({Right, Left, Insert, Enter}), " ABCDEFGHIJKLMNOPQRS", 1, 0, true},
    {"InsertOnLastCellRefused", Full,
     Script({Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right,
             Right, Right, Right, Right, Right, Insert, Enter}),
     Full, 20, 1, false},
    {"RightOnLastCellRefused", "ab",
     Script({Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right, Right,
             Right, Right, Right, Right, Right, Right, Enter}),
     "ab", 20, 1, false},
    {"BlankedNameIsOneBlank", "Peking",
     Script({Delete, Delete, Delete, Delete, Delete, Delete, Delete, Enter}), " ", 1, 0, true},
    {"ControlCodesAreCharacters", "Peking", Script({1, 7, Enter}), "\x01\x07", 3, 0, true},
    {"CodePage437Characters", "Aschaffenburg", Script({"München"_cp, Enter}), "München"_cp, 8, 0, true},
    {"TrailingBlanksRemovedOnEnter", "ab  ", Script({Enter}), "ab", 1, 0, true},
    {"EmptyTextEnterGivesBlank", "", Script({Enter}), " ", 1, 0, true},
    // Escape as the first key finishes like Enter: an empty text comes back as one blank.
    {"EmptyTextEscapeFirstGivesBlank", "", Script({Esc}), " ", 1, 0, true},
    {"TrailingBlanksRemovedOnEscapeFirst", "ab  ", Script({Esc}), "ab", 1, 0, true},
    {"EmptyTextEscapeAfterTyping", "", Script({"x", Esc}), "", 2, 0, false},
};
// clang-format on

class NameEditor : public ::testing::TestWithParam<EditorCase> {};

// Each row of NameCases gets its own EditorRun, so the change flag, the tones and the screen start
// afresh.
TEST_P(NameEditor, TextCursorToneAndChangeFlag) {
  const EditorCase& c = GetParam();
  EditorRun run;
  std::string result = run.Edit(13, 6, 20, c.Initial, c.Keys);

  EXPECT_EQ(result, c.Result);
  // The emulated cursor counts from 0 and both the field column and Position count from 1, hence
  // the 2. Position 1 gives 12, and position 21 behind the field gives 32.
  EXPECT_EQ(run.Host.Pc.CursorColumn(), 13 + c.Position - 2);
  EXPECT_EQ(run.Host.Pc.CursorRow(), 5);
  EXPECT_EQ(run.Host.Tones.size(), c.Beeps);
  EXPECT_EQ(run.TheApp.Run.ConfigChanged, c.Changed);
  // Keys left over would mean that the editor ended before the last key of the script.
  EXPECT_EQ(run.User.StepsLeft(), 0u);
  // On the screen an empty text and a single blank look the same after padding; only the
  // comparison of the result above tells them apart.
  EXPECT_EQ(run.Host.TextAt(13, 6, 20), PadText(result, 20));
  EXPECT_EQ(run.FieldAttrs(13, 6, 20), std::string(20, '\x71'));
  EXPECT_TRUE(run.OnlyFieldWritten(13, 6, 20));
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Keys, NameEditor, ::testing::ValuesIn(NameCases),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(FieldEditor, CursorShownOnlyDuringEdit) {
  EditorRun run;
  // Hidden beforehand, so that a visible cursor in the record can only come from the editor.
  HideCursor(run.Host.Pc);
  run.User.Type(Script({Right, "x", Enter}));
  EditField(EditorOf(MenuOf(run.TheApp)), 13, 6, 20, "Sydney");
  // Without this check the loop below would pass on an empty record.
  ASSERT_FALSE(run.User.CursorShownAtRead.empty());
  for (bool shown : run.User.CursorShownAtRead) EXPECT_TRUE(shown);
  EXPECT_FALSE(run.Host.Pc.CursorVisible());
  // The cursor shape's scan lines stay as they were.
  EXPECT_EQ(run.Host.Pc.GetCursorShape(0) & 0x1F1F, 0x0607);
}

TEST(FieldEditor, CursorLandsOnAbsoluteCellWhateverTheWindow) {
  EditorRun run;
  run.Host.Pc.SetWindow(40, 10, 60, 12);  // the field lies outside this window
  const TextWindow window = run.Host.Pc.Window();
  run.User.Type(Script({Right, Right, Enter}));
  EditField(EditorOf(MenuOf(run.TheApp)), 13, 6, 20, "Sydney");
  // Two steps to the right lead to the third cell, column 15, which is 14 when counted from 0.
  EXPECT_EQ(run.Host.Pc.CursorColumn(), 13 + 3 - 2);
  EXPECT_EQ(run.Host.Pc.CursorRow(), 5);
  EXPECT_EQ(run.Host.Pc.Window().WindowTopLeft, window.WindowTopLeft);
  EXPECT_EQ(run.Host.Pc.Window().WindowBottomRight, window.WindowBottomRight);
}

// The flag is set beforehand and the text is confirmed unchanged: an editor that assigned the
// result of its comparison, instead of only ever setting the flag, would fail here.
TEST(FieldEditor, ChangeFlagIsNeverCleared) {
  EditorRun run;
  run.TheApp.Run.ConfigChanged = true;
  run.User.Type(Script({Enter}));
  EditField(EditorOf(MenuOf(run.TheApp)), 13, 6, 20, "Sydney");
  EXPECT_TRUE(run.TheApp.Run.ConfigChanged);
}

TEST(FieldEditor, TypeAheadIsDiscardedAtStart) {
  EditorRun run;
  // If these reached the editor, the first would replace the text and the result would be "zz".
  run.Host.PushText("zz");  // typed before the edit began
  run.User.Type(Script({Enter}));
  EXPECT_EQ(EditField(EditorOf(MenuOf(run.TheApp)), 13, 6, 20, "Sydney"), "Sydney");
}

TEST(FieldEditor, NumberFieldComparesTexts) {
  EditorRun run;
  // The same value typed anew differs from the right-aligned text given in.
  EXPECT_EQ(run.Edit(28, 16, 3, "  5", Script({"5", Enter})), "5");
  EXPECT_TRUE(run.TheApp.Run.ConfigChanged);
  EXPECT_EQ(run.Host.TextAt(28, 16, 3), "5  ");
  EXPECT_TRUE(run.OnlyFieldWritten(28, 16, 3));
}

TEST(FieldEditor, LongerTextStaysButOnlyFieldIsWritten) {
  EditorRun run;
  // Four characters in a field of three: the result keeps them all, while the screen shows only
  // the first three.
  EXPECT_EQ(run.Edit(37, 6, 3, "-128", Script({Enter})), "-128");
  EXPECT_FALSE(run.TheApp.Run.ConfigChanged);
  EXPECT_EQ(run.Host.TextAt(37, 6, 3), "-12");
  EXPECT_TRUE(run.OnlyFieldWritten(37, 6, 3));
}

// --- the number reader ---

struct NumberCase {
  std::string_view Text;
  bool Valid;
  long Value;
};

// clang-format off
const NumberCase Numbers[] = {
    {"12", true, 12},    {" 12", true, 12},  {"  5", true, 5},     {"+5", true, 5},     {"-12", true, -12},
    {"$c", true, 12},    {"$C", true, 12},   {"-$c", true, -12},   {"$fF", true, 255},  {"007", true, 7},
    {"", false, 0},      {" ", false, 0},    {"+", false, 0},      {"-", false, 0},     {"$", false, 0},
    {"-$", false, 0},    {"1 2", false, 0},  {"12 ", false, 0},    {"- 5", false, 0},   {"5x", false, 0},
    {"$g", false, 0},    {"c", false, 0},    {"$-5", false, 0},    {"+-5", false, 0},   {"1.5", false, 0},
};
// clang-format on

TEST(ReadNumber, Table) {
  for (const auto& c : Numbers) {
    // A value that no row expects, so a reader that reports success without storing a number is
    // noticed.
    long value = -999;
    EXPECT_EQ(ReadNumber(c.Text, value), c.Valid) << '"' << c.Text << '"';
    if (c.Valid) {
      EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    }
  }
}

// Numbers too large for a long must still be read as valid and keep their sign and size. If they
// wrapped around, they could land among the values a field accepts, which reach from -12 for an
// offset to 255 for the seconds.
TEST(ReadNumber, HugeNumbersStayHuge) {
  long value = 0;
  ASSERT_TRUE(ReadNumber("99999999999999999999999999", value));
  EXPECT_GT(value, 255);
  ASSERT_TRUE(ReadNumber("-$FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", value));
  EXPECT_LT(value, -12);
}

// --- the five fields ---

struct FieldCase {
  int Field;
  // Editing starts from the stored value right-aligned in three cells. For -6 that is " -6", so
  // Right and Delete remove the minus sign and 6 is stored.
  std::vector<int> Keys;
  long Stored;  // the value afterwards
  std::size_t Beeps;
};

// Cities count from 1, the arrays from 0. Fields 3 and 4 ignore the city. Field 0, the name, has
// no number and must not be passed, as it would end in the default branch.
long StoredValue(const ConfigRecord& c, int field, int city) {
  switch (field) {
    case 1: return c.LocalOffset[city - 1];
    case 2: return c.DstOffset[city - 1];
    case 3: return c.ClockCount;
    default: return c.DisplaySeconds;
  }
}

// Shipped values: city 2 local offset -6, city 2 daylight offset 0, 9 clocks, 0 seconds.
// clang-format off
const FieldCase FieldCases[] = {
    {1, Script({"12", Enter}), 12, 0},   {1, Script({" 12", Enter}), 12, 0}, {1, Script({"-12", Enter}), -12, 0},
    {1, Script({"13", Enter}), -6, 1},   {1, Script({"-13", Enter}), -6, 1}, {1, Script({"1 2", Enter}), -6, 1},
    {1, Script({" ", Enter}), -6, 1},    {1, Script({"+5", Enter}), 5, 0},   {1, Script({"$c", Enter}), 12, 0},
    {1, Script({"+", Enter}), -6, 1},    {1, Script({"$", Enter}), -6, 1},   {1, Script({"5x", Enter}), -6, 1},
    {1, Script({Enter}), -6, 0},         {1, Script({"7", Esc}), -6, 0},     {1, Script({Right, Delete, Enter}), 6, 0},
    {2, Script({"12", Enter}), 12, 0},   {2, Script({"-$d", Enter}), 0, 1},  {2, Script({"-1", Enter}), -1, 0},
    {3, Script({"2", Enter}), 2, 0},     {3, Script({"3", Enter}), 3, 0},    {3, Script({"4", Enter}), 4, 0},
    {3, Script({"6", Enter}), 6, 0},     {3, Script({"9", Enter}), 9, 0},    {3, Script({"1", Enter}), 9, 1},
    {3, Script({"5", Enter}), 9, 1},     {3, Script({"7", Enter}), 9, 1},    {3, Script({"8", Enter}), 9, 1},
    {3, Script({"0", Enter}), 9, 1},     {4, Script({"0", Enter}), 0, 0},    {4, Script({"1", Enter}), 1, 0},
    {4, Script({"5", Enter}), 5, 0},     {4, Script({"255", Enter}), 255, 0}, {4, Script({"2", Enter}), 0, 1},
    {4, Script({"3", Enter}), 0, 1},     {4, Script({"4", Enter}), 0, 1},    {4, Script({"256", Enter}), 0, 1},
    {4, Script({"999", Enter}), 0, 1},   {4, Script({"-1", Enter}), 0, 1},   {4, Script({"$ff", Enter}), 255, 0},
};
// clang-format on

std::string Cell3(long v) {
  // Right-aligns as the menu shows numbers: 5 becomes "  5" and -12 fills the cell. The number may
  // take at most three characters, since the padding length is unsigned.
  std::string s = std::to_string(v);
  return std::string(3 - s.size(), ' ') + s;
}

TEST(EditSelectedField, AcceptedSetsAndRefusals) {
  // Indexed by field number; the first entry only fills the place of field 0, which does not occur
  // in FieldCases.
  const uint8_t columns[] = {0, 37, 60, 28, 28};
  for (const auto& c : FieldCases) {
    // A new run for each case brings back the shipped values on which the refused cases rely.
    EditorRun run;
    const int city = 2;
    const uint8_t column = columns[c.Field];
    // City rows start at row 6, so city 2 is in row 7. The clock count and the seconds have one
    // row each below the nine cities.
    const uint8_t row = c.Field <= 2 ? static_cast<uint8_t>(city + 5)
                                     : static_cast<uint8_t>(c.Field == 3 ? 15 : 16);
    ConfigRecord before = run.TheApp.Config;
    run.User.Type(c.Keys);
    EditSelectedField(EditorOf(MenuOf(run.TheApp)), c.Field, city);

    SCOPED_TRACE(testing::Message()
                 << "field " << c.Field << " keys " << testing::PrintToString(c.Keys));
    EXPECT_EQ(StoredValue(run.TheApp.Config, c.Field, city), c.Stored);
    EXPECT_EQ(run.Host.Tones.size(), c.Beeps);
    // The stored value is shown again, highlighted; nothing else in the record or on the
    // screen moved.
    EXPECT_EQ(run.Host.TextAt(column, row, 3), Cell3(c.Stored));
    EXPECT_EQ(run.FieldAttrs(column, row, 3), std::string(3, '\x71'));
    EXPECT_TRUE(run.OnlyFieldWritten(column, row, 3));
    // The old record with just the edited field replaced. Comparing all its bytes also catches a
    // write to another city or a neighbouring field.
    ConfigRecord expected = before;
    switch (c.Field) {
      case 1: expected.LocalOffset[city - 1] = static_cast<int8_t>(c.Stored); break;
      case 2: expected.DstOffset[city - 1] = static_cast<int8_t>(c.Stored); break;
      case 3: expected.ClockCount = static_cast<uint8_t>(c.Stored); break;
      default: expected.DisplaySeconds = static_cast<uint8_t>(c.Stored); break;
    }
    EXPECT_EQ(std::memcmp(&expected, &run.TheApp.Config, sizeof expected), 0);
  }
}

// The change flag follows the edited text, not the stored number: "13" differs from the text given
// in, so the flag is set although the offset stays 0.
TEST(EditSelectedField, RefusedTextStillCountsAsChange) {
  EditorRun run;
  run.User.Type(Script({"13", Enter}));
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 1, 1);
  EXPECT_EQ(run.TheApp.Config.LocalOffset[0], 0);
  EXPECT_TRUE(run.TheApp.Run.ConfigChanged);
}

TEST(EditSelectedField, ConfirmedValueIsNoChange) {
  EditorRun run;
  run.User.Type(Script({Enter}));
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 4, 1);
  EXPECT_FALSE(run.TheApp.Run.ConfigChanged);
  EXPECT_TRUE(run.Host.Tones.empty());
}

TEST(EditSelectedField, NameStoredInCodePage437) {
  EditorRun run;
  // A copy, not a reference, because the edit overwrites the record.
  const ShortString old = run.TheApp.Config.CityNames[2];  // "Moskau" and its blank padding
  run.User.Type(Script({"Zürich"_cp, Enter}));
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 0, 3);
  EXPECT_EQ(CityName(run.TheApp.Config, 3), "Zürich"_cp);
  EXPECT_EQ(run.Host.TextAt(13, 8, 20), PadText("Zürich"_cp, 20));
  // The bytes behind the name's length are left as they were.
  const ShortString& now = run.TheApp.Config.CityNames[2];
  // The new name takes six bytes in code page 437, so the comparison starts at the seventh
  // character and runs to the end of the name.
  EXPECT_EQ(std::memcmp(now.Chars + 6, old.Chars + 6, NameLength - 6), 0);
  EXPECT_TRUE(run.OnlyFieldWritten(13, 8, 20));
}

TEST(EditSelectedField, BlankedNameIsStoredAsOneBlank) {
  EditorRun run;
  run.User.Type(Script({" ", Enter}));
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 0, 9);
  EXPECT_EQ(CityName(run.TheApp.Config, 9), " ");
}

// Cities 0 and 10 lie just outside 1 to 9, and field 5 just behind the last field, 4. No keys are
// queued, as none of these calls should start an edit.
TEST(EditSelectedField, OutOfRangeArgumentsTouchNothing) {
  EditorRun run;
  const ConfigRecord before = run.TheApp.Config;
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 0, 0);
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 1, 10);
  EditSelectedField(EditorOf(MenuOf(run.TheApp)), 5, 1);
  EXPECT_EQ(std::memcmp(&before, &run.TheApp.Config, sizeof before), 0);
  // A width of 0 leaves out no cell, so the whole screen is compared.
  EXPECT_TRUE(run.OnlyFieldWritten(1, 1, 0));
}

}  // namespace
}  // namespace quorvale
