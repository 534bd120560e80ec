// Whatever a tmux, a screen or a console device hands over, through the conversions to cells.
// Checks: no crash; the cursor on the screen; a console image only when its size is what its
// header says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/ScreenBeneath.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireOnScreen(const quorvale::BeneathScreen& screen) {
  Require(screen.CursorColumn < quorvale::ScreenWidth);
  Require(screen.CursorRow < quorvale::ScreenHeight);
}

}  // namespace

// The first byte chooses the conversion and, for a console, where the image ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: RequireOnScreen(quorvale::FromTmuxCapture(bytes, data[0], data[0] / 3)); break;
    case 1: RequireOnScreen(quorvale::FromHardcopy(bytes)); break;
    default: {
      const std::size_t split = bytes.size() < 4 ? bytes.size() : 4 + 2 * (bytes.size() - 4) / 3;
      const std::string_view vcsa = bytes.substr(0, split), vcsu = bytes.substr(split);
      const auto screen = quorvale::FromVcsa(vcsa, vcsu);
      if (screen) {
        const std::size_t cells =
            std::size_t{static_cast<uint8_t>(vcsa[0])} * static_cast<uint8_t>(vcsa[1]);
        Require(vcsa.size() == 4 + 2 * cells && (vcsu.empty() || vcsu.size() == 4 * cells));
        RequireOnScreen(*screen);
      }
      break;
    }
  }
  return 0;
}
