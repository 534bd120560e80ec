/*
 * Keeps two button masks: a press sets both, a release clears only Held.
 */
#include "terminal/MouseButtonState.h"

namespace quorvale {

namespace {

uint8_t ButtonBit(uint8_t button) {
  // Report order differs from the mask's: middle, button 1, gives 4; right, button 2, gives 2.
  switch (button) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 2;
    default: return 7;
  }
}

}  // namespace

void MouseButtonState::Press(uint8_t button) {
  Held |= ButtonBit(button);
  Pressed |= ButtonBit(button);
}

void MouseButtonState::Release(uint8_t button) { Held &= static_cast<uint8_t>(~ButtonBit(button)); }

}  // namespace quorvale
