#include "pc/EmulatedPc.h"

#include <algorithm>
#include <cstring>

namespace quorvale {

SegmentMemory BlankSegment() {
  SegmentMemory memory(new uint8_t[SegmentBytes], [](uint8_t* bytes) { delete[] bytes; });
  memory[0] = ' ';
  memory[1] = 0x07;
  // Doubled by copies: a byte loop over the 64 KiB was as long as the start's integrity check.
  for (std::size_t done = 2; done < SegmentBytes; done *= 2)
    std::memcpy(memory.get() + done, memory.get(), done);
  return memory;
}

EmulatedPc::EmulatedPc(const VideoAdapter& adapter, SegmentMaker makeSegment)
    : Adapter(adapter), MakeSegment(makeSegment), ColorMemory(makeSegment()) {}

uint8_t* EmulatedPc::VideoMemory(uint16_t segment) {
  if (segment == ColorSegment) {
    Written = AllScreenRows;
    return ColorMemory.get();
  }
  if (segment == MonoSegment) {
    // The terminal host is a colour adapter: the monochrome segment exists once something asks.
    if (!MonoMemory) MonoMemory = MakeSegment();
    return MonoMemory.get();
  }
  return nullptr;
}

uint8_t* EmulatedPc::VideoMemory(uint16_t segment, std::size_t offset, std::size_t bytes) {
  if (segment != ColorSegment) return VideoMemory(segment);
  constexpr std::size_t RowBytes = ScreenWidth * 2;
  if (offset + bytes > SegmentBytes) {
    Written = AllScreenRows;  // the offsets wrap to the start: the screen, as far as it goes
  } else if (bytes > 0 && offset < ScreenBytes) {
    const std::size_t first = offset / RowBytes;
    const std::size_t last = (std::min(offset + bytes, ScreenBytes) - 1) / RowBytes;
    Written |= ((2u << last) - 1) & ~((1u << first) - 1);
  }
  return ColorMemory.get();
}

uint8_t EmulatedPc::ReadPort(uint16_t port) {
  if (port != 0x3DA) return 0xFF;
  uint8_t status = 0x01;
  if (Adapter.RetraceToggles) {
    // A CGA: the retrace bit is 0 for a while, then 1, and so on.
    RetracePhase = (RetracePhase + 1) % 4;
    status = RetracePhase < 2 ? 0x00 : 0x01;
  }
  if (BusLog) *BusLog += static_cast<char>('0' + status);
  return status;
}

void EmulatedPc::DisableInterrupts() {
  InterruptsOff = true;
  if (BusLog) *BusLog += 'D';
}

void EmulatedPc::EnableInterrupts() {
  InterruptsOff = false;
  if (BusLog) *BusLog += 'E';
}

void EmulatedPc::SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  if (x1 < 1 || y1 < 1 || x2 < x1 || y2 < y1 || x2 > Adapter.Columns || y2 > ScreenHeight) return;
  Win.WindowTopLeft = static_cast<uint16_t>(((y1 - 1) << 8) | (x1 - 1));
  Win.WindowBottomRight = static_cast<uint16_t>(((y2 - 1) << 8) | (x2 - 1));
  CursorCol = static_cast<uint8_t>(x1 - 1);
  CursorRowPos = static_cast<uint8_t>(y1 - 1);
}

void EmulatedPc::ClearWindow() {
  uint8_t* mem = VideoMemory(Adapter.Mode == 7 ? MonoSegment : ColorSegment);
  int left = Win.WindowTopLeft & 0xFF, top = Win.WindowTopLeft >> 8;
  int right = Win.WindowBottomRight & 0xFF, bottom = Win.WindowBottomRight >> 8;
  // The corners may have been set without a check; the clear never leaves the screen.
  const int columns = Adapter.Columns;
  if (right >= columns) right = columns - 1;
  if (bottom >= ScreenHeight) bottom = ScreenHeight - 1;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      std::size_t off = static_cast<std::size_t>(r * columns + c) * 2;
      mem[off] = ' ';
      mem[off + 1] = Win.TextAttribute;
    }
  CursorCol = static_cast<uint8_t>(left);
  CursorRowPos = static_cast<uint8_t>(top);
}

void EmulatedPc::GotoXY(uint8_t x, uint8_t y) {
  int left = Win.WindowTopLeft & 0xFF, top = Win.WindowTopLeft >> 8;
  int right = Win.WindowBottomRight & 0xFF, bottom = Win.WindowBottomRight >> 8;
  int c = left + x - 1, r = top + y - 1;
  if (x < 1 || y < 1 || c > right || r > bottom || c >= ScreenWidth || r >= ScreenHeight) return;
  CursorCol = static_cast<uint8_t>(c);
  CursorRowPos = static_cast<uint8_t>(r);
}

uint8_t EmulatedPc::WhereX() const {
  return static_cast<uint8_t>(CursorCol - (Win.WindowTopLeft & 0xFF) + 1);
}

uint8_t EmulatedPc::WhereY() const {
  return static_cast<uint8_t>(CursorRowPos - (Win.WindowTopLeft >> 8) + 1);
}

}  // namespace quorvale
