// The mouse buttons as the driver reports them (bit 0 left, bit 1 right, bit 2 middle): those
// held now, and those pressed since the board last asked, so that a quick click made while the
// board rests is not lost.
#pragma once

#include <cstdint>

namespace quorvale {

class MouseButtonState {
 public:
  // A report's button (0 left, 1 middle, 2 right; any other: all of them).
  void Press(uint8_t button);
  void Release(uint8_t button);
  bool AnyHeld() const { return Held != 0; }
  // What the board sees: the buttons held and those pressed since it last asked (inline: the
  // board asks at every tick).
  uint16_t Ask() {
    const uint16_t buttons = Held | Pressed;
    Pressed = 0;
    return buttons;
  }
  // A key read means a key loop has the keyboard: a click it did not look at is not kept for the
  // board (a button still held stays down).
  void KeyRead() { Pressed = 0; }

 private:
  uint8_t Held = 0;
  uint8_t Pressed = 0;
};

}  // namespace quorvale
