// The keyboard and the mouse as the main loop and the menus ask them.
#pragma once

#include <cstdint>

#include "host/Host.h"

namespace quorvale {

// Discards every key typed ahead (an extended key's scan code with it).
void FlushKeys(Host& host);
// Asks until a key is waiting (the host rests between the questions), then reads it.
uint8_t WaitForKey(Host& host);
// A key as the key tables compare it: only "a".."z" are folded to upper case.
uint8_t UpperKey(uint8_t key);
bool DetectMouse(Host& host);
bool MouseButtonDown(Host& host);

}  // namespace quorvale
