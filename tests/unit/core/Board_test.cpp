/*
 * The tests draw the clock board into a fake host's 80 by 25 text screen and read the characters
 * and attributes back. A run sets the host's time, starts the time base from it, then calls
 * DrawBoard for the frame and names and UpdateClocks for the running times. The time base must
 * start first, because the five seconds of the key hints count from there. Both calls work through
 * BoardOf on one App, whose configuration is read again at each draw and whose board geometry
 * tells the tests where the times stand. Several tests change the configuration between two draws
 * to see what a redraw keeps, replaces or gives back.
 */
#include "core/Board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FakeHost.h"
#include "GoldenDump.h"
#include "core/App.h"
#include "screen/Popup.h"

namespace quorvale {
namespace {

// The shipped configuration at 10:00:00 on a winter day, right after the start: whole screen.
const char* const ShippedBoard =
    R"(╔═════════════════════════╤═════════════════════════╤═════════════════════════╗ 
║ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  │ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  │ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ║ 
║ █   Aschaffenburg    ██ │ █      New York      ██ │ █       Moskau       ██ ║ 
║ █████┌──────────┐██████ │ █████┌──────────┐██████ │ █████┌──────────┐██████ ║ 
║ █████│ 10:00:00 │██████ │ █████│ 04:00:00 │██████ │ █████│ 13:00:00 │██████ ║ 
║ █████└──────────┘██████ │ █████└──────────┘██████ │ █████└──────────┘██████ ║ 
║  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ │  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ │  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ║ 
╟─────────────────────────┼─────────────────────────┼─────────────────────────╢ 
║ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  │ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  │ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ║ 
║ █       Sydney       ██ │ █       Peking       ██ │ █   San Francisco    ██ ║ 
║ █████┌──────────┐██████ │ █████┌──────────┐██████ │ █████┌──────────┐██████ ║ 
║ █████│ 19:00:00 │██████ │ █████│ 18:00:00 │██████ │ █████│ 01:00:00 │██████ ║ 
║ █████└──────────┘██████ │ █████└──────────┘██████ │ █████└──────────┘██████ ║ 
║  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ │  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ │  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ║ 
╟─────────────────────────┼─────────────────────────┼─────────────────────────╢ 
║ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  │ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  │ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ║ 
║ █   Rio de Janeiro   ██ │ █     Hong Kong      ██ │ █Greenwich Mean Time ██ ║ 
║ █████┌──────────┐██████ │ █████┌──────────┐██████ │ █████┌──────────┐██████ ║ 
║ █████│ 07:00:00 │██████ │ █████│ 17:00:00 │██████ │ █████│ 09:00:00 │██████ ║ 
║ █████└──────────┘██████ │ █████└──────────┘██████ │ █████└──────────┘██████ ║ 
║  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ │  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ │  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ║ 
╚═<F1> = Hilfe════════════╧═════════════════════════╧══════════════<F2> Setup═╝ 
                                                                                
                                                                                
                                                                                
0101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010107
0101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010108
0101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010108
010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F010101010107010108
010101010101011F0E0E0E0E0E0E0E0E0E0E1F01010101010701010101010101011F0E0E0E0E0E0E0E0E0E0E1F01010101010701010101010101011F0E0E0E0E0E0E0E0E0E0E1F010101010107010108
010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F010101010107010108
0101010707070707070707070707070707070707070707070701010101070707070707070707070707070707070707070707070101010107070707070707070707070707070707070707070707010108
0101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010108
0101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010108
0101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010108
010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F010101010107010108
010101010101011F0E0E0E0E0E0E0E0E0E0E1F01010101010701010101010101011F0E0E0E0E0E0E0E0E0E0E1F01010101010701010101010101011F0E0E0E0E0E0E0E0E0E0E1F010101010107010108
010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F010101010107010108
0101010707070707070707070707070707070707070707070701010101070707070707070707070707070707070707070707070101010107070707070707070707070707070707070707070707010108
0101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010108
0101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010108
0101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010101011E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E1E0107010108
010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F010101010107010108
010101010101011F0E0E0E0E0E0E0E0E0E0E1F01010101010701010101010101011F0E0E0E0E0E0E0E0E0E0E1F01010101010701010101010101011F0E0E0E0E0E0E0E0E0E0E1F010101010107010108
010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F01010101010701010101010101011F1F1F1F1F1F1F1F1F1F1F1F010101010107010108
0101010707070707070707070707070707070707070707070701010101070707070707070707070707070707070707070707070101010107070707070707070707070707070707070707070707010108
0101070404070707070707070707010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010107040407070707070707010108
0707080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808080808
0707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707
0707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707070707
)";

// Host must stay declared before TheApp: members are built in order of declaration, and the App is
// given Host and its Pc. GoogleTest builds a new fixture for each test, so the first draw of a
// test is also the first draw of its App.
struct BoardTest : ::testing::Test {
  FakeHost Host;
  App TheApp{Host, Host.Pc};

  // The time goes to the host before InitTimeBase, which takes the start of the hint timer from
  // it. A test that sets the time later moves the clock on without restarting that timer.
  void Start(int h, int m, int s) {
    Host.SetTime(h, m, s);
    InitTimeBase(TheApp.Time, Host);
  }
  // Neighbouring cells get different letters, so an area put back one column or one row off would
  // show. Cell (1, 1) holds 'a' + 2, which is 'c', and the row goes on with "de". Attribute 0x2A
  // differs from the board's shipped colours.
  void FillScreen() {
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        PutText(TheApp.Screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                std::string(1, static_cast<char>('a' + (x + y) % 26)), 0x2A);
  }
  // Columns and rows count from 1, and the rectangle takes in the three rows below the nine-clock
  // board too.
  std::string Screen() { return DumpRect(Host, 1, 1, 80, 25); }
};

TEST_F(BoardTest, ShippedBoardMatchesItsGoldenScreen) {
  Start(10, 0, 0);
  DrawBoard(BoardOf(TheApp));
  UpdateClocks(BoardOf(TheApp));
  // The golden text holds the 25 rows of characters first and then the attributes, two hex digits
  // a cell, so a wrong colour fails here as well as a wrong character.
  EXPECT_EQ(Screen(), ShippedBoard);
}

TEST_F(BoardTest, LayoutsAndWidthsPlaceTheCorners) {
  // The expected corners follow from the longest name shown: its field is rounded up to an even
  // width of at least 10, and a cell is 6 wider. Length 11 gives a field of 12 and a cell of 18,
  // so three clocks span 13 to 67. Each row of clocks adds 7 screen rows. The time starts half a
  // cell width less 4 from the cell's left edge: 13 + 2 * 18 + 5 = 54.
  struct Case {
    int Count, City, NameLength;
    int Left, Top, Right, Bottom;
    int LastTimeColumn, LastTimeRow;  // the time of the last clock
  } cases[] = {
      {2, 1, 10, 22, 5, 54, 12, 42, 9},  {2, 1, 20, 12, 5, 64, 12, 47, 9},
      {3, 1, 10, 16, 5, 64, 12, 52, 9},  {3, 1, 11, 13, 5, 67, 12, 54, 9},
      {4, 1, 11, 20, 5, 56, 19, 43, 16}, {4, 9, 20, 22, 5, 54, 19, 42, 16},  // ninth name not shown
      {6, 1, 19, 1, 5, 79, 19, 62, 16},  {9, 1, 20, 1, 1, 79, 22, 62, 19},
      {9, 1, 10, 16, 1, 64, 22, 52, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Count << " clocks, name " << c.City << " of " << c.NameLength);
    // A new host and App for each case keep an open board or an already used first draw from
    // reaching the next one.
    FakeHost caseHost;
    App caseApp(caseHost, caseHost.Pc);
    // With both offsets at zero the last clock shows the host's own 10:00:00 whether or not
    // daylight saving is in force.
    for (int i = 0; i < CityCount; ++i)
      caseApp.Config.LocalOffset[i] = caseApp.Config.DstOffset[i] = 0;
    // One-letter names fall under the minimum width, so the single long name set next decides the
    // layout. SetCityName counts cities from 1, while the offset arrays above count from 0.
    for (int k = 1; k <= CityCount; ++k) SetCityName(caseApp.Config, k, "A");
    SetCityName(caseApp.Config, c.City, std::string(static_cast<std::size_t>(c.NameLength), 'N'));
    caseApp.Config.ClockCount = static_cast<uint8_t>(c.Count);
    caseHost.SetTime(10, 0, 0);
    InitTimeBase(caseApp.Time, caseHost);
    DrawBoard(BoardOf(caseApp));
    UpdateClocks(BoardOf(caseApp));

    // These are the double-line corners of code page 437: top left, top right, bottom left and
    // bottom right.
    EXPECT_EQ(caseHost.CharAt(c.Left, c.Top), 0xC9);
    EXPECT_EQ(caseHost.CharAt(c.Right, c.Top), 0xBB);
    EXPECT_EQ(caseHost.CharAt(c.Left, c.Bottom), 0xC8);
    EXPECT_EQ(caseHost.CharAt(c.Right, c.Bottom), 0xBC);
    EXPECT_EQ(caseHost.TextAt(c.LastTimeColumn, c.LastTimeRow, 8), "10:00:00");
    // The small frame leaves a blank on either side of the eight characters, so its bars stand 2
    // columns before the first digit and 9 after it.
    EXPECT_EQ(caseHost.CharAt(c.LastTimeColumn - 2, c.LastTimeRow), 0xB3);  // inside its frame
    EXPECT_EQ(caseHost.CharAt(c.LastTimeColumn + 9, c.LastTimeRow), 0xB3);
  }
}

TEST_F(BoardTest, HintsShowForFiveSecondsThenGiveWayToTheFrame) {
  TheApp.Config.Language = 1;
  Start(23, 59, 58);  // the five seconds run across midnight
  DrawBoard(BoardOf(TheApp));
  UpdateClocks(BoardOf(TheApp));
  // The English text is one character shorter than the German one, so the twelfth character read
  // must already be frame line again.
  EXPECT_EQ(Host.TextAt(3, 22, 12), "<F1> = Help\xCD");
  EXPECT_EQ(Host.TextAt(68, 22, 10), "<F2> Setup");
  // The key's letters have their own colour, while the angle bracket before them has the menu
  // colour.
  EXPECT_EQ(Host.AttrAt(4, 22), 0x04);
  EXPECT_EQ(Host.AttrAt(3, 22), 0x07);

  // From 23:59:58 this is 4.99 seconds, the last hundredth at which the hints still stand.
  Host.SetTime(0, 0, 2, 99);
  UpdateClocks(BoardOf(TheApp));
  DrawBoard(BoardOf(TheApp));  // a redraw within the five seconds shows them again
  UpdateClocks(BoardOf(TheApp));
  EXPECT_EQ(Host.TextAt(3, 22, 11), "<F1> = Help");

  Host.SetTime(0, 0, 3);
  UpdateClocks(BoardOf(TheApp));
  // A cell of the shipped board is 26 wide: 25 line characters and one junction or corner. Three
  // of them and the left corner make the 79 columns compared below.
  const std::string run(25, '\xCD');                                                  // ═
  const std::string frameLine = "\xC8" + run + "\xCF" + run + "\xCF" + run + "\xBC";  // ╚ ╧ ╧ ╝
  EXPECT_EQ(Host.TextAt(1, 22, 79), frameLine);
  for (int x = 1; x <= 79; ++x) EXPECT_EQ(Host.AttrAt(x, 22), 0x01) << x;
  // The stopped timer matters for the next step: 00:00:01 is again only 3 seconds after the start,
  // and going by the elapsed time alone would bring the hints back.
  EXPECT_FALSE(TheApp.Time.HintTimerRunning);

  Host.SetTime(0, 0, 1);  // even when the clock seems to go back, they never return
  DrawBoard(BoardOf(TheApp));
  UpdateClocks(BoardOf(TheApp));
  EXPECT_EQ(Host.TextAt(1, 22, 79), frameLine);
}

TEST_F(BoardTest, UpdatesRewriteOnlyTheTimes) {
  Start(10, 0, 0);
  DrawBoard(BoardOf(TheApp));
  // Six seconds are past the end of the hints, so row 22 has settled before the snapshot and
  // cannot count as a change.
  Host.SetTime(10, 0, 6);
  UpdateClocks(BoardOf(TheApp));  // the hints go
  // The screen memory holds 80 * 25 cells of two bytes, the character and then its attribute,
  // which makes 4000. A copy is needed because the next update writes into the same memory.
  std::vector<uint8_t> before(Host.Pc.ScreenCells(), Host.Pc.ScreenCells() + 4000);
  Host.SetTime(11, 59, 59);
  UpdateClocks(BoardOf(TheApp));
  int changed = 0;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      // The 1-based position becomes a byte offset: column 10 of row 5 is (4 * 80 + 9) * 2 = 658.
      const auto off = static_cast<std::size_t>((y - 1) * 80 + x - 1) * 2;
      if (before[off] == Host.Pc.ScreenCells()[off] &&
          before[off + 1] == Host.Pc.ScreenCells()[off + 1])
        continue;
      ++changed;
      bool inTime = false;
      for (std::size_t k = 1; k <= 9; ++k) {
        // TimePos is used from index 1, so clock k is entry k.
        const ScreenPos p = TheApp.Board.TimePos[k];
        inTime = inTime || (y == p.Row && x >= p.Column && x < p.Column + 8);
      }
      EXPECT_TRUE(inTime) << x << "," << y;
    }
  // This keeps the loop from passing because nothing was redrawn. The city offsets are whole
  // hours, so going from 10:00:06 to 11:59:59 changes at least the four minute and second digits
  // of each clock, 36 cells in all.
  EXPECT_GT(changed, 9);
  EXPECT_EQ(Host.TextAt(10, 5, 8), "11:59:59");
}

TEST_F(BoardTest, RedrawClosesTheOldBoardAndGivesBackTheScreen) {
  FillScreen();
  const std::string original = Screen();
  // Without this the first draw would wipe the letters, and there would be nothing to find again
  // under the board.
  TheApp.Config.ClearScreen = 0;
  Start(10, 0, 0);
  DrawBoard(BoardOf(TheApp));
  // Two clocks need only columns 18 to 58 and rows 5 to 12, so most of what the nine-clock board
  // covered comes into view.
  TheApp.Config.ClockCount = 2;
  DrawBoard(BoardOf(TheApp));
  ASSERT_NE(TheApp.Screen.PopupTop, nullptr);
  // The open windows form a chain through Link. A redraw that opened a new board without closing
  // the old one would leave a second entry, and the single CloseWindow below would not bring the
  // original screen back.
  EXPECT_EQ(TheApp.Screen.PopupTop->Link, nullptr);  // one board, not two
  EXPECT_EQ(Host.TextAt(1, 1, 3), "cde");            // the nine-clock board's corner is gone
  EXPECT_EQ(Host.AttrAt(1, 1), 0x2A);
  CloseWindow(TheApp.Screen);
  EXPECT_EQ(Screen(), original);
}

TEST_F(BoardTest, ClearScreenActsOnTheFirstDrawOnly) {
  FillScreen();
  // The clear fills with the text attribute in force at the time, so a value that neither the
  // letters nor the shipped board use proves where the blanks come from.
  Host.Pc.Window().TextAttribute = 0x1E;
  Start(10, 0, 0);
  DrawBoard(BoardOf(TheApp));
  // Row 25 lies below the board, whose bottom edge is row 22, so the blanks can only come from the
  // clear.
  EXPECT_EQ(Host.TextAt(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(Host.AttrAt(1, 25), 0x1E);

  PutText(TheApp.Screen, 80, 25, "#", 0x4F);  // something the first clear would have wiped
  TheApp.Config.ClockCount = 2;
  DrawBoard(BoardOf(TheApp));
  EXPECT_EQ(Host.CharAt(80, 25), '#');
  EXPECT_EQ(Host.TextAt(1, 1, 80),
            std::string(80, ' '));  // the old board's area: the cleared screen
  CloseWindow(TheApp.Screen);
  EXPECT_EQ(Host.Pc.WhereX(), 1);  // the cursor was put top-left before the board opened
  EXPECT_EQ(Host.Pc.WhereY(), 1);
}

// A block changed by other means: whatever it holds stays on the screen and in the arrays.
// ClockCount 0 shows the smallest board (2 clocks), anything above 9 the nine-clock board;
// 1, 5, 7 and 8 use the layouts of 2, 6, 9 and 9 with only the first ClockCount times.
TEST_F(BoardTest, BadStoredValuesStayInBounds) {
  // Cells counts the places drawn and Times those that get a time. A count of 5 draws the
  // six-clock layout, so Cells is 6 and the sixth place stays blank.
  struct Case {
    const char* Name;
    int Count;
    int NameLength;              // of city 1; 0 leaves the shipped names
    int LocalOffset, DstOffset;  // of city 1
    int Left, Top, Right, Bottom;
    int Cells, Times;
    const char* FirstTime;
  } cases[] = {
      {"count 0", 0, 0, 0, 1, 18, 5, 58, 12, 2, 2, "10:00:00"},
      {"count 1", 1, 0, 0, 1, 18, 5, 58, 12, 2, 1, "10:00:00"},
      {"count 5", 5, 0, 0, 1, 10, 5, 70, 19, 6, 5, "10:00:00"},
      {"count 7", 7, 0, 0, 1, 10, 1, 70, 22, 9, 7, "10:00:00"},
      {"count 8", 8, 0, 0, 1, 10, 1, 70, 22, 9, 8, "10:00:00"},
      {"count 10", 10, 0, 0, 1, 1, 1, 79, 22, 9, 9, "10:00:00"},
      {"count 255", 255, 0, 0, 1, 1, 1, 79, 22, 9, 9, "10:00:00"},
      {"name length 255", 9, 255, 0, 1, 1, 1, 79, 22, 9, 9, "10:00:00"},
      {"offsets 127, -128", 9, 0, 127, -128, 1, 1, 79, 22, 9, 9, "08:00:00"},
      {"offsets -128, 127", 9, 0, -128, 127, 1, 1, 79, 22, 9, 9, "08:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeHost caseHost;
    App caseApp(caseHost, caseHost.Pc);
    ConfigRecord& config = caseApp.Config;
    config.ClockCount = static_cast<uint8_t>(c.Count);
    if (c.NameLength > 0) {
      // NameLength here is the constant for the size of the character field, not the case's
      // c.NameLength. The field is filled to its 20 characters while the length byte set next
      // claims 255, so the width and the name drawn must stop at 20.
      std::memcpy(config.CityNames[0].Chars, "ABCDEFGHIJKLMNOPQRST", NameLength);
      config.CityNames[0].Length = static_cast<uint8_t>(c.NameLength);
    }
    // Both extreme pairs add up to -1, outside what one signed byte would show if an intermediate
    // sum wrapped differently: 9:00 less one hour gives 08:00:00. The usual pair, 0 and 1, gives
    // 10:00:00.
    config.LocalOffset[0] = static_cast<int8_t>(c.LocalOffset);
    config.DstOffset[0] = static_cast<int8_t>(c.DstOffset);
    caseHost.SetDate(1993, 6, 15);  // daylight saving in force
    caseHost.SetTime(9, 0, 0);
    InitTimeBase(caseApp.Time, caseHost);
    // DstOffset counts only while daylight saving is in force, so the expected times mean nothing
    // if this does not hold.
    ASSERT_TRUE(caseApp.Time.DstActive);
    DrawBoard(BoardOf(caseApp));
    UpdateClocks(BoardOf(caseApp));

    const BoardGeometry& b = caseApp.Board;
    EXPECT_EQ(b.BoardLeft, c.Left);
    EXPECT_EQ(b.BoardTop, c.Top);
    EXPECT_EQ(b.RightColumn, c.Right);
    EXPECT_EQ(b.BottomRow, c.Bottom);
    EXPECT_EQ(caseHost.CharAt(c.Right, c.Bottom), 0xBC);
    EXPECT_EQ(b.BoardColumns * b.BoardRows, c.Cells);
    EXPECT_EQ(b.Clocks, c.Times);
    EXPECT_EQ(caseHost.TextAt(b.TimePos[1].Column, b.TimePos[1].Row, 8), c.FirstTime);
    for (int k = 2; k <= c.Cells; ++k) {
      const ScreenPos p = b.TimePos[static_cast<std::size_t>(k)];
      // Eight blanks must stand exactly in the places beyond the count: a missing time fails here
      // just as one too many does.
      const std::string shown = caseHost.TextAt(p.Column, p.Row, 8);
      EXPECT_EQ(shown == std::string(8, ' '), k > c.Times) << "clock " << k << ": " << shown;
    }
    if (c.NameLength > 0) {
      EXPECT_EQ(caseHost.TextAt(4, 3, 20), "ABCDEFGHIJKLMNOPQRST");
    }
  }
}

// A board running in Berlin across each change of 2026: the first city (offsets 0/0) jumps with
// the local clock, a city at UTC (-1/-1) and one at Tokyo (8/-1) run on second by second.
TEST_F(BoardTest, ClocksStayRightAcrossTheZonesChange) {
  struct Case {
    int Month, Day;                 // 01:00 UTC that day
    int OffsetBefore, OffsetAfter;  // Berlin's, in hours
  } cases[] = {{10, 25, 2, 1}, {3, 29, 1, 2}};
  ConfigRecord& config = TheApp.Config;
  config.ClockCount = 3;
  // Offsets are relative to Berlin's local time, and the second one is added in summer only. For
  // Tokyo, winter gives 1 + 8 = 9 hours ahead of UTC, and summer gives 2 + 8 - 1 = 9 again. For
  // UTC the sums are 1 - 1 and 2 - 1 - 1, both 0.
  const int8_t local[] = {0, -1, 8}, dst[] = {0, -1, -1};
  for (std::size_t i = 0; i < 3; ++i) {
    config.LocalOffset[i] = local[i];
    config.DstOffset[i] = dst[i];
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Month);
    // The time given is UTC, three seconds before the change.
    Host.SetZoneTime("Europe/Berlin", 2026, c.Month, c.Day, 0, 59, 57);
    InitTimeBase(TheApp.Time, Host);
    DrawBoard(BoardOf(TheApp));
    // The board is drawn once before this loop, so UpdateClocks alone has to notice the change.
    // The seven readings run from 00:59:57 to 01:00:03 UTC, and the host moves on one second after
    // each.
    for (int utc = 3600 - 3; utc <= 3600 + 3; ++utc) {
      SCOPED_TRACE(utc);
      UpdateClocks(BoardOf(TheApp));
      // In October the last second before the change is 3599 + 7200 = 10799, shown as 02:59:59,
      // and the next is 3600 + 3600 = 7200, shown as 02:00:00.
      const int berlin = utc + 3600 * (utc < 3600 ? c.OffsetBefore : c.OffsetAfter);
      const int expected[] = {berlin, utc, utc + 9 * 3600};
      for (std::size_t k = 1; k <= 3; ++k) {
        const ScreenPos p = TheApp.Board.TimePos[k];
        EXPECT_EQ(Host.TextAt(p.Column, p.Row, 8), FormatTime(expected[k - 1])) << "clock " << k;
      }
      Host.Advance(1);
    }
  }
}

// With eight clocks the longest name counted has 14 characters, but the layout still draws the
// ninth cell with its 19-character name. The cut keeps that name out of the clock body, which goes
// on at column 53 + 14 = 67.
TEST_F(BoardTest, NameInACellBeyondTheCountIsCutToTheField) {
  TheApp.Config.ClockCount = 8;  // widths from the first eight names: 16
  Start(10, 0, 0);
  DrawBoard(BoardOf(TheApp));
  // Cell 9 is anchored at (51, 16); its name field of 14 starts at column 53.
  EXPECT_EQ(Host.TextAt(53, 17, 14), "Greenwich Mean");
  EXPECT_EQ(Host.CharAt(67, 17), 0xDB);
}

// Each part of the board takes its attribute from its own colour word (the low byte), read when
// it is drawn: a second set of words shows in full after the redraw.
TEST_F(BoardTest, EveryPartTakesItsOwnColourWord) {
  // The order must match the words array below, since each value is also the number added to the
  // base colour. Inside this test Screen means the colour word and hides the fixture's method of
  // that name.
  enum Word { Menu, Screen, Frame, Box, Name, Shadow, Clock, Key };
  // clang-format off
  struct Cell { int X, Y; Word ColorWord; } cells[] = {
      {1, 1, Screen},  {27, 1, Screen}, {27, 2, Screen}, {2, 8, Screen},  {27, 8, Screen},
      {2, 2, Screen},  {26, 4, Screen}, {3, 2, Box},     {3, 4, Box},     {24, 6, Box},
      {25, 3, Shadow}, {4, 7, Shadow},  {25, 7, Shadow}, {4, 3, Name},    {23, 3, Name},
      {8, 4, Frame},   {9, 4, Frame},   {8, 5, Frame},   {19, 6, Frame},  {9, 5, Clock},
      {10, 5, Clock},  {18, 5, Clock},  {62, 19, Clock}, {3, 22, Menu},   {14, 22, Menu},
      {4, 22, Key},    {68, 22, Menu},  {69, 22, Key},   {70, 22, Key},   {77, 22, Menu},
  };
  // clang-format on
  Start(10, 0, 0);
  // The high bytes must not reach the screen, and the two sets use different ones so that neither
  // can pass by chance.
  for (uint16_t high : {uint16_t{0xA500}, uint16_t{0x5A00}}) {
    const uint8_t base = high == 0xA500 ? 0x20 : 0x40;
    ColorWords& colors = TheApp.Config.Colors;
    // No cell in the table expects 0x7F, so a part drawn with the highlight colour by mistake
    // would stand out.
    colors.HighlightColor = static_cast<uint16_t>(high | 0x7F);
    uint16_t* words[] = {&colors.MenuColor,  &colors.ScreenColor, &colors.FrameColor,
                         &colors.BoxColor,   &colors.NameColor,   &colors.ShadowColor,
                         &colors.ClockColor, &colors.KeyColor};
    // Each word gets its own low byte, 0x20 to 0x27 in the first round and 0x40 to 0x47 in the
    // second, so an attribute read from the screen names the word it came from.
    for (int w = 0; w < 8; ++w) *words[w] = static_cast<uint16_t>(high | (base + w));
    DrawBoard(BoardOf(TheApp));
    UpdateClocks(BoardOf(TheApp));
    for (const Cell& c : cells)
      EXPECT_EQ(Host.AttrAt(c.X, c.Y), base + c.ColorWord)
          << c.X << "," << c.Y << " words " << std::hex << high;
  }
  Host.SetTime(10, 0, 5);
  UpdateClocks(BoardOf(TheApp));  // the frame line under the hints comes back in ScreenColor
  // These cells held the menu or key colour while the hints stood. The second set is still in
  // force, so the frame line must come back as 0x41.
  for (int x : {3, 4, 14, 68, 69, 77}) EXPECT_EQ(Host.AttrAt(x, 22), 0x40 + Screen) << x;
}

}  // namespace
}  // namespace quorvale
