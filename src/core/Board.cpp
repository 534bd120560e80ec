/*
 * Lays out the grid of clocks, paints it in full and then refreshes the times in place. DrawBoard
 * turns the record's clock count and names into a BoardGeometry, opens the window and paints
 * dividers, boxes, names and hints in that order, because later layers overwrite cells of earlier
 * ones. It also leaves the time and hint positions in the geometry. UpdateClocks reads them at
 * each refresh, so DrawBoard has to run first, and again after names or count change.
 */
#include "core/Board.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/ConfigRecord.h"
#include "core/Text.h"
#include "core/TimeBase.h"
#include "screen/Popup.h"

namespace quorvale {

using namespace literals;

namespace {

// The time frame is 12 columns wide, so a narrower box could not hold it.
constexpr uint8_t MinCellWidth = 12;
constexpr uint8_t CellHeight = 7;  // divider to divider

constexpr char VerticalLine = '\xB3';
constexpr char HorizontalLine = '\xC4';
constexpr char Crossing = '\xC5';
constexpr char LowerHalf = '\xDC';
constexpr char FullBlock = '\xDB';
constexpr char UpperHalf = '\xDF';
constexpr char DoubleLine = '\xCD';

void PutRun(TextScreen& screen, int x, int y, int count, char glyph, uint8_t attr) {
  // A negative count converted to size_t would ask for an enormous string.
  if (count <= 0) return;
  PutText(screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
          std::string(static_cast<std::size_t>(count), glyph), attr);
}

void PutGlyph(TextScreen& screen, int x, int y, char glyph, uint8_t attr) {
  PutText(screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y), std::string_view(&glyph, 1),
          attr);
}

// The grid, the board's corners and the Layout for OpenWindow, from the number of clocks.
void ComputeGeometry(BoardGeometry& board, const ConfigRecord& config) {
  // The raw count picks the grid; the bounded Clocks limits the loops over names and times.
  const uint8_t count = config.ClockCount;
  board.Clocks = ClocksShown(config);

  std::size_t longest = 0;
  for (int k = 1; k <= board.Clocks; ++k) longest = std::max(longest, CityName(config, k).size());
  // One blank on each side of the longest name, then rounded up to even so that the frame sits
  // exactly in the middle. A 19-character name gives 21, then 22, with HalfWidth 11 and Pitch 26.
  // Names stop at 20 characters, so 22 is also the widest cell.
  uint8_t width = static_cast<uint8_t>(std::max<std::size_t>(longest + 2, MinCellWidth));
  if (width % 2 != 0) ++width;
  board.CellWidth = width;
  board.HalfWidth = width / 2;
  board.Pitch = width + 4;

  // 1 and 0 take the layout of 2, 5 that of 6, 7, 8 and anything above 9 that of 9.
  const bool threeColumns = count == 3 || count >= 5;
  board.BoardColumns = threeColumns ? 3 : 2;
  board.BoardRows = count >= 7 ? 3 : (count == 4 || count == 5 || count == 6) ? 2 : 1;
  board.Layout = count >= 7 ? 9 : count >= 5 ? 6 : count >= 2 ? count : 2;
  // Three columns of the widest cells start at 34 - 11 - 22 = 1 and end at 1 + 3 * 26 = 79; two
  // start at 12 and end at 64.
  board.BoardLeft = static_cast<uint8_t>(threeColumns ? 34 - board.HalfWidth - width : 34 - width);
  board.BoardTop = board.BoardRows == 3 ? 1 : 5;
  board.RightColumn = static_cast<uint8_t>(board.BoardLeft + board.BoardColumns * board.Pitch);
  board.BottomRow = static_cast<uint8_t>(board.BoardTop + CellHeight * board.BoardRows);
}

void DrawDividers(TextScreen& screen, const BoardGeometry& b, const ColorWords& colors) {
  const uint8_t attr = Attribute(colors.ScreenColor);
  for (int y = b.BoardTop + 1; y < b.BottomRow; ++y)
    for (int c = 1; c < b.BoardColumns; ++c)
      PutGlyph(screen, b.BoardLeft + c * b.Pitch, y, VerticalLine, attr);
  for (int r = 1; r < b.BoardRows; ++r) {
    const int y = b.BoardTop + CellHeight * r;
    PutRun(screen, b.BoardLeft + 1, y, b.RightColumn - b.BoardLeft - 1, HorizontalLine, attr);
    // Crossings come after the run, which has just overwritten the vertical lines in this row.
    for (int c = 1; c < b.BoardColumns; ++c)
      PutGlyph(screen, b.BoardLeft + c * b.Pitch, y, Crossing, attr);
  }
}

void DrawHints(TextScreen& screen, const BoardGeometry& b, const ConfigRecord& config) {
  const uint8_t menu = Attribute(config.Colors.MenuColor);
  const uint8_t key = Attribute(config.Colors.KeyColor);
  PutText(screen, b.HintLeftCol, b.HintRow, "<  > = Help"_cp, menu);
  // Written over "elp", this turns "Help" into "Hilfe", one character longer.
  if (config.Language == 0)
    PutText(screen, static_cast<uint8_t>(b.HintLeftCol + 8), b.HintRow, "ilfe"_cp, menu);
  PutText(screen, b.HintRightCol, b.HintRow, "<  > Setup"_cp, menu);
  PutText(screen, static_cast<uint8_t>(b.HintLeftCol + 1), b.HintRow, "F1"_cp, key);
  PutText(screen, static_cast<uint8_t>(b.HintRightCol + 1), b.HintRow, "F2"_cp, key);
}

}  // namespace

void DrawBoard(const BoardContext& board) {
  TextScreen& screen = board.Screen;
  const ConfigRecord& config = board.Config;
  // ClearScreen counts only when no window is open; otherwise closing the old window takes the
  // place of clearing.
  if (screen.PopupTop != nullptr) {
    CloseWindow(screen);
  } else if (config.ClearScreen != 0) {
    // The window is still the whole screen here.
    screen.Pc.ClearWindow();
    screen.Pc.GotoXY(1, 1);
  }

  BoardGeometry& b = board.Geometry;
  ComputeGeometry(b, config);
  const uint8_t screenAttr = Attribute(config.Colors.ScreenColor);
  OpenWindow(screen, b.BoardLeft, b.BoardTop, b.RightColumn, b.BottomRow, b.Layout, "", screenAttr,
             screenAttr);
  DrawDividers(screen, b, config.Colors);

  for (int c = 0; c < b.BoardColumns; ++c)
    for (int r = 0; r < b.BoardRows; ++r)
      DrawClockBox(screen, b, config.Colors, static_cast<uint8_t>(b.BoardLeft + 1 + c * b.Pitch),
                   static_cast<uint8_t>(b.BoardTop + 1 + CellHeight * r));

  const uint8_t nameAttr = Attribute(config.Colors.NameColor);
  for (int r = 0; r < b.BoardRows; ++r)
    for (int c = 0; c < b.BoardColumns; ++c) {
      // Clocks are numbered row by row: with three columns the second row starts at 4. Every box
      // gets a name and a position, so a count of 5 fills six boxes, though UpdateClocks writes
      // only five times.
      const int k = r * b.BoardColumns + c + 1;
      const int x = b.BoardLeft + 1 + c * b.Pitch, y = b.BoardTop + 1 + CellHeight * r;
      PutText(screen, static_cast<uint8_t>(x + 2), static_cast<uint8_t>(y + 1),
              CenterText(CityName(config, k), static_cast<uint8_t>(b.CellWidth - 2)), nameAttr);
      // The frame's left side is at BoardLeft + HalfWidth - 4 in the first column, so the
      // eight-character time starts two columns further on, with one blank on either side inside
      // the frame.
      b.TimePos[static_cast<std::size_t>(k)] = {
          static_cast<uint8_t>(b.BoardLeft + b.HalfWidth - 2 + c * b.Pitch),
          static_cast<uint8_t>(b.BoardTop + 4 + CellHeight * r)};
    }
  b.HintLeftCol = static_cast<uint8_t>(b.BoardLeft + 2);
  // The ten characters of the right hint end two columns before the window's right edge.
  b.HintRightCol = static_cast<uint8_t>(b.RightColumn - 11);
  b.HintRow = b.BottomRow;

  if (board.Time.HintTimerRunning) DrawHints(screen, b, config);
}

// The body covers columns x + 1 to x + w, and the shadow lies one column right and one row down.
// Half blocks at top and bottom make the edges half a row high. The frame goes last because the
// body fills its cells.
void DrawClockBox(TextScreen& screen, const BoardGeometry& geometry, const ColorWords& colors,
                  uint8_t x, uint8_t y) {
  const int w = geometry.CellWidth;
  const uint8_t box = Attribute(colors.BoxColor);
  const uint8_t shadow = Attribute(colors.ShadowColor);
  PutRun(screen, x + 1, y, w, LowerHalf, box);
  for (int row = y + 1; row <= y + 4; ++row) {
    PutRun(screen, x + 1, row, w, FullBlock, box);
    PutGlyph(screen, x + w + 1, row, FullBlock, shadow);
  }
  PutRun(screen, x + 2, y + 5, w, UpperHalf, shadow);
  DrawTimeFrame(screen, colors, static_cast<uint8_t>(x + geometry.HalfWidth - 5),
                static_cast<uint8_t>(y + 2));
}

void DrawTimeFrame(TextScreen& screen, const ColorWords& colors, uint8_t x, uint8_t y) {
  const uint8_t frame = Attribute(colors.FrameColor);
  const uint8_t clock = Attribute(colors.ClockColor);
  PutText(screen, x, y, "┌──────────┐"_cp, frame);
  PutGlyph(screen, x, y + 1, VerticalLine, frame);
  PutRun(screen, x + 1, y + 1, 10, ' ', clock);
  PutGlyph(screen, x + 11, y + 1, VerticalLine, frame);
  PutText(screen, x, static_cast<uint8_t>(y + 2), "└──────────┘"_cp, frame);
}

[[gnu::hot]] void UpdateClocks(const BoardContext& board) {
  TimeBase& time = board.Time;
  // Comes first: the hint timer and the city times both work from this reading.
  ReadClock(time, board.Clock);
  const BoardGeometry& b = board.Geometry;
  const ColorWords& colors = board.Config.Colors;
  if (HintTimeUp(time)) {
    const uint8_t screen = Attribute(colors.ScreenColor);
    // Puts the window's border back over the hints. Twelve cells cover the longer "Hilfe" text,
    // and clearing the flag keeps this from being repeated at each refresh.
    PutRun(board.Screen, b.HintLeftCol, b.HintRow, 12, DoubleLine, screen);
    PutRun(board.Screen, b.HintRightCol, b.HintRow, 10, DoubleLine, screen);
    time.HintTimerRunning = false;
  }
  ComputeCityTimes(time, board.Config);
  const uint8_t clock = Attribute(colors.ClockColor);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(b.Clocks); ++k)
    PutText(board.Screen, b.TimePos[k].Column, b.TimePos[k].Row, FormatTime(time.CityTime[k]),
            clock);
}

}  // namespace quorvale
