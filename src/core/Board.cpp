#include "core/Board.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/App.h"
#include "core/Text.h"
#include "screen/Popup.h"

namespace quorvale {

using namespace literals;

namespace {

constexpr uint8_t MinCellWidth = 12;
constexpr uint8_t CellHeight = 7;  // divider to divider

constexpr char VerticalLine = '\xB3';
constexpr char HorizontalLine = '\xC4';
constexpr char Crossing = '\xC5';
constexpr char LowerHalf = '\xDC';
constexpr char FullBlock = '\xDB';
constexpr char UpperHalf = '\xDF';
constexpr char DoubleLine = '\xCD';

void PutRun(App& app, int x, int y, int count, char glyph, uint8_t attr) {
  if (count <= 0) return;
  PutText(app.Screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y),
          std::string(static_cast<std::size_t>(count), glyph), attr);
}

void PutGlyph(App& app, int x, int y, char glyph, uint8_t attr) {
  PutText(app.Screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y), std::string_view(&glyph, 1),
          attr);
}

// The grid, the board's corners and the Layout for OpenWindow, from the number of clocks.
void ComputeGeometry(BoardGeometry& board, const ConfigRecord& config) {
  const uint8_t count = config.ClockCount;
  board.Clocks = ClocksShown(config);

  std::size_t longest = 0;
  for (int k = 1; k <= board.Clocks; ++k) longest = std::max(longest, CityName(config, k).size());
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
  board.BoardLeft = static_cast<uint8_t>(threeColumns ? 34 - board.HalfWidth - width : 34 - width);
  board.BoardTop = board.BoardRows == 3 ? 1 : 5;
  board.RightColumn = static_cast<uint8_t>(board.BoardLeft + board.BoardColumns * board.Pitch);
  board.BottomRow = static_cast<uint8_t>(board.BoardTop + CellHeight * board.BoardRows);
}

void DrawDividers(App& app) {
  const BoardGeometry& b = app.Board;
  const uint8_t screen = Attribute(app.Config.Colors.ScreenColor);
  for (int y = b.BoardTop + 1; y < b.BottomRow; ++y)
    for (int c = 1; c < b.BoardColumns; ++c)
      PutGlyph(app, b.BoardLeft + c * b.Pitch, y, VerticalLine, screen);
  for (int r = 1; r < b.BoardRows; ++r) {
    const int y = b.BoardTop + CellHeight * r;
    PutRun(app, b.BoardLeft + 1, y, b.RightColumn - b.BoardLeft - 1, HorizontalLine, screen);
    for (int c = 1; c < b.BoardColumns; ++c)
      PutGlyph(app, b.BoardLeft + c * b.Pitch, y, Crossing, screen);
  }
}

void DrawHints(App& app) {
  const BoardGeometry& b = app.Board;
  const uint8_t menu = Attribute(app.Config.Colors.MenuColor);
  const uint8_t key = Attribute(app.Config.Colors.KeyColor);
  PutText(app.Screen, b.HintLeftCol, b.HintRow, "<  > = Help"_cp, menu);
  if (app.Config.Language == 0)
    PutText(app.Screen, static_cast<uint8_t>(b.HintLeftCol + 8), b.HintRow, "ilfe"_cp, menu);
  PutText(app.Screen, b.HintRightCol, b.HintRow, "<  > Setup"_cp, menu);
  PutText(app.Screen, static_cast<uint8_t>(b.HintLeftCol + 1), b.HintRow, "F1"_cp, key);
  PutText(app.Screen, static_cast<uint8_t>(b.HintRightCol + 1), b.HintRow, "F2"_cp, key);
}

}  // namespace

void DrawBoard(App& app) {
  if (app.Screen.PopupTop != nullptr) {
    CloseWindow(app.Screen);
  } else if (app.Config.ClearScreen != 0) {
    // The window is still the whole screen here.
    app.Pc.ClearWindow();
    app.Pc.GotoXY(1, 1);
  }

  BoardGeometry& b = app.Board;
  ComputeGeometry(b, app.Config);
  const uint8_t screen = Attribute(app.Config.Colors.ScreenColor);
  OpenWindow(app.Screen, b.BoardLeft, b.BoardTop, b.RightColumn, b.BottomRow, b.Layout, "", screen,
             screen);
  DrawDividers(app);

  for (int c = 0; c < b.BoardColumns; ++c)
    for (int r = 0; r < b.BoardRows; ++r)
      DrawClockBox(app, static_cast<uint8_t>(b.BoardLeft + 1 + c * b.Pitch),
                   static_cast<uint8_t>(b.BoardTop + 1 + CellHeight * r));

  const uint8_t nameAttr = Attribute(app.Config.Colors.NameColor);
  for (int r = 0; r < b.BoardRows; ++r)
    for (int c = 0; c < b.BoardColumns; ++c) {
      const int k = r * b.BoardColumns + c + 1;
      const int x = b.BoardLeft + 1 + c * b.Pitch, y = b.BoardTop + 1 + CellHeight * r;
      PutText(app.Screen, static_cast<uint8_t>(x + 2), static_cast<uint8_t>(y + 1),
              CenterText(CityName(app.Config, k), static_cast<uint8_t>(b.CellWidth - 2)), nameAttr);
      b.TimePos[static_cast<std::size_t>(k)] = {
          static_cast<uint8_t>(b.BoardLeft + b.HalfWidth - 2 + c * b.Pitch),
          static_cast<uint8_t>(b.BoardTop + 4 + CellHeight * r)};
    }
  b.HintLeftCol = static_cast<uint8_t>(b.BoardLeft + 2);
  b.HintRightCol = static_cast<uint8_t>(b.RightColumn - 11);
  b.HintRow = b.BottomRow;

  if (app.Time.HintTimerRunning) DrawHints(app);
}

void DrawClockBox(App& app, uint8_t x, uint8_t y) {
  const int w = app.Board.CellWidth;
  const uint8_t box = Attribute(app.Config.Colors.BoxColor);
  const uint8_t shadow = Attribute(app.Config.Colors.ShadowColor);
  PutRun(app, x + 1, y, w, LowerHalf, box);
  for (int row = y + 1; row <= y + 4; ++row) {
    PutRun(app, x + 1, row, w, FullBlock, box);
    PutGlyph(app, x + w + 1, row, FullBlock, shadow);
  }
  PutRun(app, x + 2, y + 5, w, UpperHalf, shadow);
  DrawTimeFrame(app, static_cast<uint8_t>(x + app.Board.HalfWidth - 5),
                static_cast<uint8_t>(y + 2));
}

void DrawTimeFrame(App& app, uint8_t x, uint8_t y) {
  const uint8_t frame = Attribute(app.Config.Colors.FrameColor);
  const uint8_t clock = Attribute(app.Config.Colors.ClockColor);
  PutText(app.Screen, x, y, "┌──────────┐"_cp, frame);
  PutGlyph(app, x, y + 1, VerticalLine, frame);
  PutRun(app, x + 1, y + 1, 10, ' ', clock);
  PutGlyph(app, x + 11, y + 1, VerticalLine, frame);
  PutText(app.Screen, x, static_cast<uint8_t>(y + 2), "└──────────┘"_cp, frame);
}

[[gnu::hot]] void UpdateClocks(App& app) {
  ReadClock(app.Time, app.Host);
  const BoardGeometry& b = app.Board;
  if (HintTimeUp(app.Time)) {
    const uint8_t screen = Attribute(app.Config.Colors.ScreenColor);
    PutRun(app, b.HintLeftCol, b.HintRow, 12, DoubleLine, screen);
    PutRun(app, b.HintRightCol, b.HintRow, 10, DoubleLine, screen);
    app.Time.HintTimerRunning = false;
  }
  ComputeCityTimes(app.Time, app.Config);
  const uint8_t clock = Attribute(app.Config.Colors.ClockColor);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(b.Clocks); ++k)
    PutText(app.Screen, b.TimePos[k].Column, b.TimePos[k].Row, FormatTime(app.Time.CityTime[k]),
            clock);
}

}  // namespace quorvale
