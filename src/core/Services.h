// Small services used by the main loop and the menus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/Host.h"
#include "pc/EmulatedPc.h"

namespace quorvale {

void Beep(Host& host);
void FlushKeys(Host& host);
void HideCursor(EmulatedPc& pc);
void ShowCursor(EmulatedPc& pc);
std::string UpperText(std::string_view text);
bool DetectMouse(Host& host);
// Asks until a key is waiting (the host rests between the questions), then reads it.
uint8_t WaitForKey(Host& host);
// A key as the key tables compare it: only "a".."z" are folded to upper case.
uint8_t UpperKey(uint8_t key);
bool MouseButtonDown(Host& host);

}  // namespace quorvale
