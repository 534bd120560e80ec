// The clock board: the grid of clocks, their names and times, the key hints.
#pragma once

#include <array>
#include <cstdint>

namespace quorvale {

class Host;
struct ColorWords;
struct ConfigRecord;
struct TextScreen;
struct TimeBase;

struct ScreenPos {
  uint8_t Column = 0;
  uint8_t Row = 0;
};

struct BoardGeometry {
  uint8_t CellWidth = 12, HalfWidth = 6, Pitch = 16;
  uint8_t BoardColumns = 3, BoardRows = 3;
  uint8_t BoardLeft = 1, BoardTop = 1;
  uint8_t RightColumn = 0, BottomRow = 0;
  uint8_t Layout = 9;
  uint8_t Clocks = 9;                   // how many clocks show a time (ClockCount, made safe)
  std::array<ScreenPos, 10> TimePos{};  // index 1..9
  uint8_t HintLeftCol = 0, HintRightCol = 0, HintRow = 0;
};

// What the board is drawn from and into: the record's names, count and colours, the geometry it
// lays out, the time base (the hints' timer, the cities' times) and the host's clock.
struct BoardContext {
  TextScreen& Screen;
  Host& Clock;
  const ConfigRecord& Config;
  BoardGeometry& Geometry;
  TimeBase& Time;
};

void DrawBoard(const BoardContext& board);
void UpdateClocks(const BoardContext& board);
void DrawClockBox(TextScreen& screen, const BoardGeometry& geometry, const ColorWords& colors,
                  uint8_t x, uint8_t y);
void DrawTimeFrame(TextScreen& screen, const ColorWords& colors, uint8_t x, uint8_t y);

}  // namespace quorvale
