// Small services used by the main loop and the menus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace quorvale {

void Beep(Platform& host);
void FlushKeys(Platform& host);
void HideCursor(Platform& host);
void ShowCursor(Platform& host);
std::string UpperText(std::string_view text);
bool DetectMouse(Platform& host);
// Asks until a key is waiting (the host rests between the questions), then reads it.
uint8_t WaitForKey(Platform& host);
// A key as the key tables compare it: only "a".."z" are folded to upper case.
uint8_t UpperKey(uint8_t key);
bool MouseButtonDown(Platform& host);

}  // namespace quorvale
