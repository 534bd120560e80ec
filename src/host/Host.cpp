#include "host/Host.h"

#include "pc/Cp437.h"

namespace quorvale {

// Hosts whose console is code page 437 get the typed text in that code page.
void Host::ConsoleWriteTyped(std::string_view typed) {
  std::string text;
  std::size_t i = 0;
  while (i < typed.size()) {
    int b = Cp437FromUnicode(DecodeUtf8(typed, i));
    text += static_cast<char>(b < 0 ? 0xFE : b);
  }
  ConsoleWrite(text);
}

}  // namespace quorvale
