// Small services used by the main loop and the menus.
#pragma once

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
bool MouseButtonDown(Platform& host);

}  // namespace quorvale
