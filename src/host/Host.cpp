#include "host/Host.h"

#include "pc/Cp437.h"

namespace quorvale {

// Hosts whose console is code page 437 get the typed text in that code page; a character it
// lacks shows as a small square (FEh).
void Host::ConsoleWriteTyped(std::string_view typed) { ConsoleWrite(Cp437FromUtf8(typed, 0xFE)); }

}  // namespace quorvale
