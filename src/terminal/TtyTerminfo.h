// What terminfo says about a terminal type, asked only for capabilities.
#pragma once

#include <string>
#include <string_view>

#include "terminal/TerminalLine.h"

namespace quorvale {

// A terminfo string without its padding ("$<5>", "$<10/>", "$<2.5*>"): delays for terminals
// that need them, which no terminal of today does and which would otherwise be sent as text.
std::string WithoutPadding(std::string_view capability);

TerminalCaps QueryTerminfo(const char* term, int fd);

}  // namespace quorvale
