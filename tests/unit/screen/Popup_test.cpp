// Popup windows: saved area, shadow, frame and junction marks, closing; positioned text and the
// fitting of texts to a width.
#include "screen/Popup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FakePc.h"
#include "GoldenDump.h"
#include "screen/Video.h"

namespace quorvale {
namespace {

// Drives popup windows and positioned text on a simulated PC and checks the bytes they leave in
// video memory. A screen test typically fills the screen with a known cell, opens windows, and
// reads cells back through Host. Opening saves the covered area, shadow included, and stacks the
// popup under Screen.PopupTop; closing takes the top one off and puts the old cells back. SetUp
// selects the video segment first, since positioned text goes to the selected one. The last tests
// need no screen and compare the strings CenterText and PadText return.
class PopupTest : public ::testing::Test {
 protected:
  FakePc Host;
  TextScreen Screen{Host.Pc};

  void SetUp() override { SelectVideoSegment(Screen); }

  uint8_t* Colour() { return Host.Pc.VideoMemory(ColorSegment); }
  // Copies the whole 64 KB segment, not just the 4000 visible bytes, so a comparison also finds
  // stores that land beyond the screen.
  std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(Colour(), Colour() + 0x10000); }

  void FillScreen(uint8_t character, uint8_t attr) {
    for (int i = 0; i < 2000; ++i) Colour()[i * 2] = character, Colour()[i * 2 + 1] = attr;
  }
};

// --- Shadow ---

TEST_F(PopupTest, ShadowDarkensAttributesAndKeepsCharacters) {
  // The shadow replaces the whole attribute by 08h or 88h, so the old colours are lost. The pairs
  // pin the border between the two: 80h still gives 08h, 81h already gives 88h.
  struct {
    uint8_t Before, After;
  } const cases[] = {{0x07, 0x08}, {0x1F, 0x08}, {0x80, 0x08}, {0x9F, 0x88},
                     {0x81, 0x88}, {0xFF, 0x88}, {0x00, 0x08}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.Before));
    FillScreen('+', c.Before);
    OpenWindow(Screen, 10, 5, 20, 10, 0, "", 0x1F, 0x1E);
    // The right strip is two columns wide and runs from one row below the window's top to one row
    // below its bottom: rows 5..10 give 6..11. The bottom strip starts two columns in, at 10 + 2 =
    // 12.
    for (int y = 6; y <= 11; ++y)
      for (int x = 21; x <= 22; ++x) EXPECT_EQ(Host.AttrAt(x, y), c.After) << x << "," << y;
    for (int x = 12; x <= 22; ++x) EXPECT_EQ(Host.AttrAt(x, 11), c.After) << x;
    for (int x = 21; x <= 22; ++x) EXPECT_EQ(Host.CharAt(x, 8), '+');
    EXPECT_EQ(Host.CharAt(15, 11), '+');
    // Outside the strips nothing changes: the corner cells left of and above them.
    EXPECT_EQ(Host.AttrAt(11, 11), c.Before);
    EXPECT_EQ(Host.AttrAt(21, 5), c.Before);
    EXPECT_EQ(Host.AttrAt(23, 8), c.Before);
    EXPECT_EQ(Host.AttrAt(15, 12), c.Before);
    CloseWindow(Screen);
  }
}

TEST_F(PopupTest, ShadowStripsAtTheScreenEdges) {
  FillScreen('.', 0x07);
  auto before = Snapshot();

  // Right edge at 79: one shadow column, at 80; nothing wraps into the next row.
  OpenWindow(Screen, 60, 3, 79, 8, 0, "", 0x1F, 0x1E);
  // Of the shadow columns 80 and 81 only the first exists. Column 81 of row 4 would be column 1 of
  // row 5 in memory, which the next loop rules out.
  for (int y = 4; y <= 9; ++y) EXPECT_EQ(Host.AttrAt(80, y), 0x08) << y;
  for (int y = 4; y <= 10; ++y) EXPECT_EQ(Host.AttrAt(1, y), 0x07) << y;
  EXPECT_EQ(Host.AttrAt(62, 9), 0x08);
  EXPECT_EQ(Host.AttrAt(61, 9), 0x07);
  CloseWindow(Screen);
  EXPECT_EQ(Snapshot(), before);

  // Right edge at 80: no right shadow at all.
  OpenWindow(Screen, 60, 3, 80, 8, 0, "", 0x1F, 0x1E);
  for (int y = 3; y <= 10; ++y) EXPECT_EQ(Host.AttrAt(1, y), 0x07) << y;
  EXPECT_EQ(Host.AttrAt(80, 9), 0x08);  // the bottom strip reaches column 80
  CloseWindow(Screen);
  EXPECT_EQ(Snapshot(), before);

  // Bottom edge at 25: no bottom strip, the right strip runs down to row 25.
  OpenWindow(Screen, 5, 20, 30, 25, 0, "", 0x1F, 0x1E);
  for (int y = 21; y <= 25; ++y) EXPECT_EQ(Host.AttrAt(31, y), 0x08) << y;
  EXPECT_EQ(Host.AttrAt(31, 20), 0x07);
  EXPECT_EQ(Host.CharAt(10, 25), 0xCD);  // the frame's bottom edge, not shadowed
  CloseWindow(Screen);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PopupTest, PopupGolden) {
  FillScreen(0xB0, 0x17);
  OpenWindow(Screen, 3, 2, 12, 6, 0, "Ab", 0x1F, 0x1E);
  PutText(Screen, 4, 3, "Hello", 0x1F);
  // The dump gives the characters first, then the attributes of the same cells as pairs of hex
  // digits. The title has the text attribute 1F while its two marks keep the frame's 1E.
  EXPECT_EQ(DumpRect(Host, 2, 1, 15, 8),
            "░░░░░░░░░░░░░░\n"
            "░╔══╡Ab╞══╗░░░\n"
            "░║Hello   ║░░░\n"
            "░║        ║░░░\n"
            "░║        ║░░░\n"
            "░╚════════╝░░░\n"
            "░░░░░░░░░░░░░░\n"
            "░░░░░░░░░░░░░░\n"
            "1717171717171717171717171717\n"
            "171E1E1E1E1F1F1E1E1E1E171717\n"
            "171E1F1F1F1F1F1F1F1F1E080817\n"
            "171E1F1F1F1F1F1F1F1F1E080817\n"
            "171E1F1F1F1F1F1F1F1F1E080817\n"
            "171E1E1E1E1E1E1E1E1E1E080817\n"
            "1717170808080808080808080817\n"
            "1717171717171717171717171717\n");
}

// --- Junction marks ---

TEST_F(PopupTest, JunctionMarksForEveryLayout) {
  // The board's corners: (x2 - x1) div 2 = 30, div 3 = 20.
  const int x1 = 5, y1 = 2, x2 = 65, y2 = 23;
  using Mark = std::tuple<int, int, uint8_t>;
  auto columns = [&](std::initializer_list<int> xs) {
    std::set<Mark> m;
    for (int x : xs) m.insert({x, y1, 0xD1}), m.insert({x, y2, 0xCF});
    return m;
  };
  auto rows = [&](std::set<Mark> m, std::initializer_list<int> ys) {
    for (int y : ys) m.insert({x1, y, 0xC7}), m.insert({x2, y, 0xB6});
    return m;
  };
  // With x1 = 5 the half gives column 35 and the thirds 25 and 45. Rows 9 and 16 are y1 + 7 and y1
  // + 14, thirds of 23 - 2 = 21. Layout 9 marks the same places as 7, while 0, 1 and 10 leave the
  // frame plain.
  struct {
    uint8_t Layout;
    std::set<Mark> Marks;
  } const cases[] = {
      {0, {}},
      {1, {}},
      {2, columns({35})},
      {3, columns({25, 45})},
      {4, rows(columns({35}), {9})},
      {5, rows(columns({25, 45}), {9})},
      {6, rows(columns({25, 45}), {9})},
      {7, rows(columns({25, 45}), {9, 16})},
      {9, rows(columns({25, 45}), {9, 16})},
      {10, {}},
  };
  // Whatever else stands in the edge counts as a mark, so an extra mark fails the comparison as
  // well as a missing one. The empty title keeps title marks out of the top edge.
  const std::set<uint8_t> plainFrame = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int(c.Layout));
    OpenWindow(Screen, x1, y1, x2, y2, c.Layout, "", 0x1F, 0x1E);
    std::set<Mark> found;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        bool edge = y == y1 || y == y2 || x == x1 || x == x2;
        if (!edge) continue;
        uint8_t ch = Host.CharAt(x, y);
        if (!plainFrame.count(ch)) found.insert({x, y, ch});
        EXPECT_EQ(Host.AttrAt(x, y), 0x1E);
      }
    EXPECT_EQ(found, c.Marks);
    CloseWindow(Screen);
  }
}

// --- Opening and closing ---

TEST_F(PopupTest, OpenLeavesTheClearedInsideAsTheWindow) {
  FillScreen('#', 0x07);
  Host.Pc.Window().TextAttribute = 0x07;
  OpenWindow(Screen, 10, 5, 30, 12, 0, "Title", 0x2F, 0x2E);
  // Corners are packed with the row in the high byte and the column in the low one, counted from
  // 0, and lie inside the frame: column 10 + 1 is stored as 10 = 0Ah, row 5 + 1 as 5.
  EXPECT_EQ(Host.Pc.Window().WindowTopLeft, 0x050A);
  EXPECT_EQ(Host.Pc.Window().WindowBottomRight, 0x0A1C);
  EXPECT_EQ(Host.Pc.Window().TextAttribute, 0x2F);
  EXPECT_EQ(Host.Pc.CursorColumn(), 10);
  EXPECT_EQ(Host.Pc.CursorRow(), 5);
  EXPECT_EQ(Host.TextAt(11, 6, 19), std::string(19, ' '));
  EXPECT_EQ(Host.AttrAt(29, 11), 0x2F);
  EXPECT_EQ(Host.AttrAt(10, 5), 0x2E);
  // Of 21 columns the corners, marks and title take 9; the other 12 are split 6 and 6, so the
  // title starts at 10 + 1 + 6 + 1 = 18.
  EXPECT_EQ(Host.TextAt(18, 5, 5), "Title");
  EXPECT_EQ(Host.AttrAt(18, 5), 0x2F);
  ASSERT_TRUE(Screen.PopupTop);
  EXPECT_EQ(Screen.PopupTop->SavedRight, 32);
  EXPECT_EQ(Screen.PopupTop->SavedBottom, 13);
  EXPECT_EQ(Screen.PopupTop->ShadowTop, 6);
  EXPECT_EQ(Screen.PopupTop->ShadowLeft, 12);
}

TEST_F(PopupTest, CloseWithNoPopupDoesNothing) {
  FillScreen('#', 0x35);
  Host.Pc.SetWindow(4, 4, 40, 20);
  Host.Pc.GotoXY(3, 3);
  auto before = Snapshot();
  CloseWindow(Screen);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Host.Pc.Window().WindowTopLeft, 0x0303);
  EXPECT_EQ(Host.Pc.WhereX(), 3);
}

TEST_F(PopupTest, CloseAfterTheWindowWasMovedStaysInsideTheSavedArea) {
  // A caller that sets another window breaks the restore, but never the memory.
  OpenWindow(Screen, 30, 10, 40, 14, 0, "", 0x1F, 0x1E);
  // The window now covers 4000 bytes, but the popup saved only columns 30..42 and rows 10..15, 13
  // * 6 * 2 = 156 bytes; a copy sized by the window alone would run past them.
  Host.Pc.SetWindow(1, 1, 80, 25);
  CloseWindow(Screen);
  EXPECT_FALSE(Screen.PopupTop);
}

TEST_F(PopupTest, CornersOffTheScreenNeverReachPastTheBuffers) {
  // Callers pass corners on the screen; other corners give a wrong picture, never a wild access.
  struct {
    uint8_t X1, Y1, X2, Y2;
  } const cases[] = {{0, 0, 0, 0},    {255, 255, 255, 255}, {80, 25, 80, 25},
                     {50, 10, 20, 5}, {1, 1, 255, 30},      {0, 3, 40, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.X1) << "," << int(c.Y1) << "-" << int(c.X2) << "," << int(c.Y2));
    Host.Pc.SetWindow(1, 1, 80, 25);
    OpenWindow(Screen, c.X1, c.Y1, c.X2, c.Y2, 9, "A title", 0x1F, 0x1E);
    OpenWindow(Screen, 10, 5, 30, 12, 0, "", 0x1F, 0x1E);
    CloseWindow(Screen);
    CloseWindow(Screen);
    EXPECT_FALSE(Screen.PopupTop);
  }
}

TEST_F(PopupTest, DeepStacksAreFreedWithoutRecursion) {
  // Freeing this many stacked popups with one nested destructor call each could exhaust the call
  // stack.
  for (int i = 0; i < 100000; ++i) OpenWindow(Screen, 1, 1, 2, 2, 0, "", 0x1F, 0x1E);
  EXPECT_TRUE(Screen.PopupTop);
  // The screen's destructor frees the rest; EmptyPopupStack forgets without restoring.
  auto drawn = Snapshot();
  EmptyPopupStack(Screen);
  EXPECT_FALSE(Screen.PopupTop);
  EXPECT_EQ(Snapshot(), drawn);
  // Leaves the stack full again, so the fixture's teardown runs the screen's destructor at the
  // same depth.
  for (int i = 0; i < 100000; ++i) OpenWindow(Screen, 1, 1, 2, 2, 0, "", 0x1F, 0x1E);
}

// --- Positioned text ---

TEST_F(PopupTest, PutTextIsAbsoluteUnclippedAndRunsOnToTheNextRow) {
  FillScreen('.', 0x07);
  Host.Pc.SetWindow(10, 10, 20, 20);
  PutText(Screen, 78, 3, "ABCDE", 0x4F);
  EXPECT_EQ(Host.TextAt(78, 3, 3), "ABC");
  EXPECT_EQ(Host.TextAt(1, 4, 3), "DE.");
  EXPECT_EQ(Host.AttrAt(2, 4), 0x4F);
  PutText(Screen, 5, 5, "", 0x4F);
  EXPECT_EQ(Host.CharAt(5, 5), '.');
}

TEST_F(PopupTest, PutTextNeverLeavesTheScreen) {
  FillScreen('.', 0x07);
  auto before = Snapshot();
  PutText(Screen, 79, 25, "ABCD", 0x4F);
  // Positions count on from the first cell: row 0 puts column 1 at cell -80, so 80 characters fall
  // before the screen and the last 10 fill cells 0 to 9. The next call starts at cell -1, loses
  // its x and puts y over the first z.
  PutText(Screen, 1, 0, std::string(90, 'z'), 0x4F);
  PutText(Screen, 0, 1, "xy", 0x4F);
  auto after = Snapshot();
  EXPECT_EQ(Host.TextAt(79, 25, 2), "AB");
  EXPECT_EQ(Host.TextAt(1, 1, 11), "yzzzzzzzzz.");
  // Only the screen's 4000 bytes may change.
  EXPECT_TRUE(std::equal(before.begin() + 4000, before.end(), after.begin() + 4000));
}

TEST_F(PopupTest, PutTextUsesTheSelectedSegmentAt80Columns) {
  Host.SetAdapter(Adapter::Mono40);
  SelectVideoSegment(Screen);
  PutText(Screen, 1, 2, "M", 0x70);
  // Offset 160 is the start of row 2 at 80 columns of two bytes, though this adapter has 40
  // columns, which would give 80.
  EXPECT_EQ(Host.Pc.VideoMemory(MonoSegment)[160], 'M');
  EXPECT_EQ(Host.Pc.VideoMemory(MonoSegment)[161], 0x70);
  EXPECT_EQ(Host.Pc.VideoMemory(ColorSegment)[160], ' ');
}

// --- Fitting texts ---

TEST(FitText, CenterText) {
  // An odd remainder puts the extra blank on the right: 11 - 6 = 5 gives 2 and 3. A text longer
  // than the width keeps its start. Width 121 would need 60 blanks on each side, but both stop at
  // 50, so the result has 101 characters, fewer than asked for.
  struct {
    std::string Text;
    uint8_t Width;
    std::string Result;
  } const cases[] = {
      {"Sydney", 12, "   Sydney   "},
      {"Sydney", 11, "  Sydney   "},
      {"Sydney", 6, "Sydney"},
      {"Thirteen char", 12, "Thirteen cha"},
      {"", 3, "   "},
      {"abc", 0, ""},
      // Each run of blanks is at most 50.
      {"x", 121, std::string(50, ' ') + "x" + std::string(50, ' ')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CenterText(c.Text, c.Width), c.Result) << c.Text << "/" << int(c.Width);
}

TEST(FitText, PadText) {
  // Blanks go on the right and have no limit of 50 as in CenterText: width 255, the largest a byte
  // holds, gives 254 of them.
  struct {
    std::string Text;
    uint8_t Width;
    std::string Result;
  } const cases[] = {
      {"", 3, "   "},       {"ab", 4, "ab  "}, {"abc", 3, "abc"},
      {"Sydney", 3, "Syd"}, {"", 0, ""},       {"x", 255, "x" + std::string(254, ' ')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PadText(c.Text, c.Width), c.Result) << c.Text << "/" << int(c.Width);
}

}  // namespace
}  // namespace quorvale
