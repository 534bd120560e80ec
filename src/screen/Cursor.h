// The hardware cursor shown or hidden, its shape kept: bit 5 of the start line switches it off.
#pragma once

#include "pc/EmulatedPc.h"

namespace quorvale {

void HideCursor(EmulatedPc& pc);
void ShowCursor(EmulatedPc& pc);

}  // namespace quorvale
