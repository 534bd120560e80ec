// The PC that every host emulates, one concrete object: video memory, BIOS data, cursor shape,
// the status port and interrupt flag, and the text window services on top of that memory.
// Nothing in it waits, draws or ends the program: presenting it is the host's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/PcScreen.h"

namespace quorvale {

// The current text window of the screen services. Corners: column in the low byte, row in the
// high byte, both from 0, inclusive.
struct TextWindow {
  uint16_t WindowTopLeft = 0x0000;
  uint16_t WindowBottomRight = ((ScreenHeight - 1) << 8) | (ScreenWidth - 1);  // 184Fh
  uint8_t TextAttribute = 0x07;
};

// The video adapter as its BIOS describes it. The default is what a host is: a VGA in mode 3.
struct VideoAdapter {
  uint8_t Mode = 3;  // 3: 80 x 25 colour text; 7: monochrome
  uint8_t Columns = ScreenWidth;
  uint16_t Equipment = 0x0020;          // bits 4-5 = 10b: 80 x 25 colour
  uint8_t FontRows = ScreenHeight - 1;  // a VGA answers the font query with rows - 1; 0: no answer
  bool RetraceToggles = false;  // a CGA's status bit goes up and down; a host's always reads 1
};

// The memory of a video segment: 64 KiB, every cell a blank in light grey on black to begin
// with, and what makes it. BlankSegment makes it on the heap; a host may map it otherwise.
inline constexpr std::size_t SegmentBytes = 0x10000;
using SegmentMemory = std::unique_ptr<uint8_t[], void (*)(uint8_t*)>;
using SegmentMaker = SegmentMemory (*)();
SegmentMemory BlankSegment();

class EmulatedPc {
 public:
  explicit EmulatedPc(const VideoAdapter& adapter = {}, SegmentMaker makeSegment = BlankSegment);
  EmulatedPc(const EmulatedPc&) = delete;
  EmulatedPc& operator=(const EmulatedPc&) = delete;

  void SetAdapter(const VideoAdapter& adapter) { Adapter = adapter; }

  // BIOS data: video mode (0040:0049), columns per row (0040:004A), active page (0040:0062),
  // the equipment word (interrupt 11h), the answer to the font-information query
  // (interrupt 10h, AX = 1130h, BH = 0: DL, 0 when the BIOS does not answer it).
  uint8_t VideoMode() const { return Adapter.Mode; }
  uint8_t ScreenColumns() const { return Adapter.Columns; }
  uint8_t ActivePage() const { return 0; }
  uint16_t EquipmentWord() const { return Adapter.Equipment; }
  uint8_t FontInfoRows() const { return Adapter.FontRows; }

  // Cursor shape (video functions 03h and 01h): start line in the high byte, end line in the low.
  uint16_t GetCursorShape(uint8_t /*page*/) const { return CursorShape; }
  void SetCursorShape(uint16_t shape) { CursorShape = shape; }

  // The 64 KiB of a video segment (B800h or B000h); offsets are 16 bits and wrap as on the PC.
  // nullptr for any other segment. Taken this way, every row of the screen counts as written,
  // at the moment it is taken: a writer takes the memory for each write, never keeps it.
  uint8_t* VideoMemory(uint16_t segment);
  // The same for a writer that stores only the bytes from offset to offset + bytes: only the
  // rows of the screen among them count as written.
  uint8_t* VideoMemory(uint16_t segment, std::size_t offset, std::size_t bytes);

  // The rows of the screen that may have changed since the last ClearRowsWritten (bit r for
  // row r): a host that cleared them when it showed the screen compares only these again.
  uint32_t RowsWritten() const { return Written; }
  void ClearRowsWritten() { Written = 0; }

  // The CGA status port 3DAh (bit 0: horizontal retrace) and the interrupt flag.
  uint8_t ReadPort(uint16_t port);
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsDisabled() const { return InterruptsOff; }
  // For the tests of snow avoidance: when set, every read of the status port is appended as
  // its retrace bit ('0', '1') and every change of the interrupt flag as 'D' or 'E'.
  std::string* BusLog = nullptr;

  // Text window services. SetWindow takes 1-based corners, is ignored when they are invalid and
  // puts the cursor at the window's top-left. GotoXY is window-relative from 1 (ignored outside).
  TextWindow& Window() { return Win; }
  const TextWindow& Window() const { return Win; }
  void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
  void ClearWindow();
  void GotoXY(uint8_t x, uint8_t y);
  uint8_t WhereX() const;
  uint8_t WhereY() const;

  // The screen as the hosts show it: 80 x 25 cells of the colour segment, character then
  // attribute; the cursor (0-based, absolute) and whether it is visible.
  const uint8_t* ScreenCells() const { return ColorMemory.get(); }
  uint8_t CursorColumn() const { return CursorCol; }
  uint8_t CursorRow() const { return CursorRowPos; }
  bool CursorVisible() const { return (CursorShape & 0x2000) == 0; }

 private:
  VideoAdapter Adapter;
  SegmentMaker MakeSegment;
  SegmentMemory ColorMemory;                           // 64 KiB at B800h
  SegmentMemory MonoMemory{nullptr, [](uint8_t*) {}};  // 64 KiB at B000h, made at the first use
  uint32_t Written = AllScreenRows;                    // RowsWritten
  uint16_t CursorShape = 0x0607;
  uint8_t CursorCol = 0, CursorRowPos = 0;
  TextWindow Win;
  unsigned RetracePhase = 0;
  bool InterruptsOff = false;
};

}  // namespace quorvale
