#pragma once

#include <cstdint>

namespace quorvale {

struct App;

// Topic 0: the program in general; 1..9: the items of the setup menu (8 also the colour menu).
void ShowHelp(App& app, uint8_t topic);

}  // namespace quorvale
