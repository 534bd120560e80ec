/*
 * Upper-cases code page 437 text byte by byte, keeping its length.
 */
#include "core/Text.h"

namespace quorvale {

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, 0x81 would be negative and match no umlaut.
    auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
      b = static_cast<unsigned char>(b - 'a' + 'A');
    else if (b == 0x81)
      b = 0x9A;  // ü
    else if (b == 0x84)
      b = 0x8E;  // ä
    else if (b == 0x94)
      b = 0x99;  // ö
    c = static_cast<char>(b);
  }
  return out;
}

}  // namespace quorvale
