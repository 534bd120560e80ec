/*
 * Both calls read the active page's cursor shape, change only its high byte, the start line, and
 * write it back.
 */
#include "screen/Cursor.h"

#include <cstdint>

namespace quorvale {

namespace {
void SetCursorOff(EmulatedPc& pc, bool off) {
  uint16_t shape = pc.GetCursorShape(pc.ActivePage());
  auto start = static_cast<uint8_t>(shape >> 8);
  // Showing clears bits 5 to 7: 0x26 becomes 0x06.
  start = off ? static_cast<uint8_t>(start | 0x20) : static_cast<uint8_t>(start & 0x1F);
  pc.SetCursorShape(static_cast<uint16_t>((start << 8) | (shape & 0xFF)));
}
}  // namespace

void HideCursor(EmulatedPc& pc) { SetCursorOff(pc, true); }
void ShowCursor(EmulatedPc& pc) { SetCursorOff(pc, false); }

}  // namespace quorvale
