#include "screen/Video.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "screen/Popup.h"

namespace quorvale {

namespace {

constexpr uint16_t RetraceStatusPort = 0x3DA;
constexpr std::size_t MaxTitle = 63;

// The current window's corners, 0-based and inclusive.
struct Corners {
  uint8_t Left, Top, Right, Bottom;
};

Corners CurrentCorners(EmulatedPc& pc) {
  const TextWindow& win = pc.Window();
  return {static_cast<uint8_t>(win.WindowTopLeft & 0xFF),
          static_cast<uint8_t>(win.WindowTopLeft >> 8),
          static_cast<uint8_t>(win.WindowBottomRight & 0xFF),
          static_cast<uint8_t>(win.WindowBottomRight >> 8)};
}

// The adapter as the BIOS describes it right now: mode and column count are read by
// every operation.
struct VideoBuffer {
  uint8_t* Memory;
  uint8_t Columns;
};

uint16_t CurrentSegment(const EmulatedPc& pc) {
  return pc.VideoMode() == 7 ? MonoSegment : ColorSegment;
}

VideoBuffer CurrentBuffer(EmulatedPc& pc) {
  return {pc.VideoMemory(CurrentSegment(pc)), pc.ScreenColumns()};
}

// Offsets are 16 bits and wrap inside the segment, as on the PC.
uint16_t CellOffset(uint8_t row, uint8_t column, uint8_t columns) {
  return static_cast<uint16_t>((row * columns + column) * 2);
}

// Interrupts stay off from the start of a retrace until the cell is stored (EndSnowFreeStore).
void BeginSnowFreeStore(EmulatedPc& pc) {
  while (pc.ReadPort(RetraceStatusPort) & 0x01) {
  }
  pc.DisableInterrupts();
  while (!(pc.ReadPort(RetraceStatusPort) & 0x01)) {
  }
}

void EndSnowFreeStore(EmulatedPc& pc) { pc.EnableInterrupts(); }

// One store of a cell, on the snow-free path when the adapter needs it.
void StoreCell(TextScreen& screen, uint8_t* to, uint8_t character, uint8_t attr) {
  if (screen.SnowFlag) BeginSnowFreeStore(screen.Pc);
  to[0] = character;
  to[1] = attr;
  if (screen.SnowFlag) EndSnowFreeStore(screen.Pc);
}

// Clipping and placement of a run of count cells at window-relative (x, y): the number of
// cells that fit (0 when none) and the screen cell of the first.
struct Placement {
  int Count = 0;
  uint8_t Column = 0, Row = 0;
};

Placement Place(const Corners& win, uint8_t x, uint8_t y, std::size_t count) {
  Placement p;
  if (x == 0 || y == 0 || count == 0) return p;
  // Computed without wrapping: a column or row past 255 is past the window's edge too.
  int column = (x - 1) + win.Left;
  int row = (y - 1) + win.Top;
  if (column > win.Right || row > win.Bottom) return p;
  p.Count = static_cast<int>(
      std::min<std::size_t>(count, static_cast<std::size_t>(win.Right - column + 1)));
  p.Column = static_cast<uint8_t>(column);
  p.Row = static_cast<uint8_t>(row);
  return p;
}

// Stores cells from (x, y) rightwards; cellAt(k) gives the character and attribute of cell k.
template <typename CellAt>
[[gnu::hot]] void StoreRun(TextScreen& screen, uint8_t x, uint8_t y, std::size_t count,
                           CellAt cellAt) {
  Placement p = Place(CurrentCorners(screen.Pc), x, y, count);
  if (p.Count == 0) return;
  const uint8_t columns = screen.Pc.ScreenColumns();
  uint16_t offset = CellOffset(p.Row, p.Column, columns);
  const std::size_t bytes = static_cast<std::size_t>(p.Count) * 2;
  if (!screen.SnowFlag && offset + bytes <= SegmentBytes) {
    // Nothing to wait for: one store after the other, without a look at the port. Only the
    // rows of these cells count as written.
    uint8_t* memory = screen.Pc.VideoMemory(CurrentSegment(screen.Pc), offset, bytes);
    if (memory == nullptr) return;
    uint8_t* to = memory + offset;
    for (int k = 0; k < p.Count; ++k, to += 2) {
      auto [character, attr] = cellAt(k);
      to[0] = character;
      to[1] = attr;
    }
    return;
  }
  VideoBuffer video = CurrentBuffer(screen.Pc);
  if (video.Memory == nullptr) return;
  for (int k = 0; k < p.Count; ++k, offset = static_cast<uint16_t>(offset + 2)) {
    auto [character, attr] = cellAt(k);
    StoreCell(screen, video.Memory + offset, character, attr);
  }
}

struct RectSize {
  uint8_t Width, Height;
};

RectSize CurrentRectSize(const Corners& win) {
  return {static_cast<uint8_t>(win.Right - win.Left + 1),
          static_cast<uint8_t>(win.Bottom - win.Top + 1)};
}

// Walks the current window's cells row by row, the buffer position advancing with them, and
// never past limit bytes of the buffer. Without snow a row goes by one block copy
// (copyRow), unless it runs past the segment's end, where the offsets wrap.
template <typename CopyCell, typename CopyRow>
void CopyRect(TextScreen& screen, std::size_t limit, CopyCell copyCell, CopyRow copyRow) {
  Corners win = CurrentCorners(screen.Pc);
  RectSize size = CurrentRectSize(win);
  VideoBuffer video = CurrentBuffer(screen.Pc);
  if (video.Memory == nullptr) return;
  const std::size_t rowBytes = static_cast<std::size_t>(size.Width) * 2;
  std::size_t pos = 0;
  for (int i = 0; i < size.Height; ++i) {
    uint16_t offset = CellOffset(static_cast<uint8_t>(win.Top + i), win.Left, video.Columns);
    if (!screen.SnowFlag && pos + rowBytes <= limit && offset + rowBytes <= SegmentBytes) {
      copyRow(video.Memory + offset, pos, rowBytes);
      pos += rowBytes;
      continue;
    }
    for (int k = 0; k < size.Width; ++k, offset = static_cast<uint16_t>(offset + 2), pos += 2) {
      if (pos + 2 > limit) return;
      copyCell(video.Memory + offset, pos);
    }
  }
}

}  // namespace

TextScreen::TextScreen(EmulatedPc& pc) : Pc(pc) {}

TextScreen::~TextScreen() { EmptyPopupStack(*this); }

void DecideSnowFlag(TextScreen& screen) {
  screen.SnowFlag = screen.Pc.FontInfoRows() == 0 && screen.Pc.VideoMode() <= 3;
}

void SaveWindowState(TextScreen& screen, WindowState& state) {
  const TextWindow& win = screen.Pc.Window();
  state.WindowTopLeft = win.WindowTopLeft;
  state.WindowBottomRight = win.WindowBottomRight;
  state.CursorX = screen.Pc.WhereX();
  state.CursorY = screen.Pc.WhereY();
  state.TextAttribute = win.TextAttribute;
}

void RestoreWindowState(TextScreen& screen, const WindowState& state) {
  TextWindow& win = screen.Pc.Window();
  win.WindowTopLeft = state.WindowTopLeft;
  win.WindowBottomRight = state.WindowBottomRight;
  screen.Pc.GotoXY(state.CursorX, state.CursorY);
  win.TextAttribute = state.TextAttribute;
}

[[gnu::hot]] void WriteString(TextScreen& screen, uint8_t x, uint8_t y, std::string_view text,
                              uint8_t attr) {
  StoreRun(screen, x, y, text.size(), [&](int k) {
    return std::pair<uint8_t, uint8_t>{static_cast<uint8_t>(text[static_cast<std::size_t>(k)]),
                                       attr};
  });
}

void WriteRun(TextScreen& screen, uint8_t x, uint8_t y, uint8_t count, uint8_t character,
              uint8_t attr) {
  StoreRun(screen, x, y, count, [&](int) { return std::pair<uint8_t, uint8_t>{character, attr}; });
}

void DrawFrame(TextScreen& screen, std::string_view title, const FrameSet& frame, uint8_t titleAttr,
               uint8_t frameAttr) {
  Corners win = CurrentCorners(screen.Pc);
  int width = win.Right - win.Left + 1;
  int height = win.Bottom - win.Top + 1;
  auto at = [](int v) { return static_cast<uint8_t>(v); };
  title = title.substr(0, std::min(title.size(), MaxTitle));
  int len = static_cast<int>(title.size());

  WriteRun(screen, 1, 1, 1, frame[0], frameAttr);
  WriteRun(screen, 2, 1, at(width - 2), frame[1], frameAttr);
  WriteRun(screen, at(width), 1, 1, frame[2], frameAttr);
  if (len > 0) {
    // The right-hand run of edge is the longer one when width - len is odd.
    int left = (width - len) / 2;
    WriteRun(screen, at(left), 1, 1, frame[8], frameAttr);
    WriteRun(screen, at(left + len + 1), 1, 1, frame[9], frameAttr);
    if (len > width - 2) title = title.substr(0, static_cast<std::size_t>(std::max(width - 2, 0)));
    WriteString(screen, at(left + 1), 1, title, titleAttr);
  }
  for (int y = 2; y <= height - 1; ++y) {
    WriteRun(screen, 1, at(y), 1, frame[3], frameAttr);
    WriteRun(screen, at(width), at(y), 1, frame[4], frameAttr);
  }
  WriteRun(screen, 1, at(height), 1, frame[5], frameAttr);
  WriteRun(screen, 2, at(height), at(width - 2), frame[6], frameAttr);
  WriteRun(screen, at(width), at(height), 1, frame[7], frameAttr);

  TextWindow& target = screen.Pc.Window();
  target.WindowTopLeft =
      static_cast<uint16_t>(((win.Top + 1) & 0xFF) << 8 | ((win.Left + 1) & 0xFF));
  target.WindowBottomRight =
      static_cast<uint16_t>(((win.Bottom - 1) & 0xFF) << 8 | ((win.Right - 1) & 0xFF));
}

uint16_t RectBufferSize(TextScreen& screen) {
  RectSize size = CurrentRectSize(CurrentCorners(screen.Pc));
  return static_cast<uint16_t>(size.Width * size.Height * 2);
}

void SaveRect(TextScreen& screen, uint8_t* buffer) {
  if (buffer == nullptr) return;
  // The read from the screen is not synchronised; only the store into the buffer waits.
  CopyRect(
      screen, RectBufferSize(screen),
      [&](const uint8_t* cell, std::size_t pos) {
        StoreCell(screen, buffer + pos, cell[0], cell[1]);
      },
      [&](const uint8_t* row, std::size_t pos, std::size_t bytes) {
        std::memcpy(buffer + pos, row, bytes);
      });
}

void RestoreRect(TextScreen& screen, const uint8_t* buffer) {
  RestoreRect(screen, buffer, RectBufferSize(screen));
}

void RestoreRect(TextScreen& screen, const uint8_t* buffer, std::size_t bufferSize) {
  if (buffer == nullptr) return;
  CopyRect(
      screen, std::min<std::size_t>(bufferSize, RectBufferSize(screen)),
      [&](uint8_t* cell, std::size_t pos) {
        StoreCell(screen, cell, buffer[pos], buffer[pos + 1]);
      },
      [&](uint8_t* row, std::size_t pos, std::size_t bytes) {
        std::memcpy(row, buffer + pos, bytes);
      });
}

}  // namespace quorvale
