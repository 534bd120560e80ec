// The help screens: a page on the program and one on each item of the setup menu, in the
// record's language; F3 switches it, F2 and F4 on the program's page open the menus.
#pragma once

#include <cstdint>

#include "setup/MenuContext.h"

namespace quorvale {

// Topic 0: the program in general; 1..9: the items of the setup menu (8 also the colour menu).
void ShowHelp(const MenuContext& context, uint8_t topic);

}  // namespace quorvale
