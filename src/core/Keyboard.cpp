#include "core/Keyboard.h"

namespace quorvale {

void FlushKeys(Host& host) {
  while (host.KeyWaiting())
    if (host.ReadKey() == 0) host.ReadKey();  // an extended key's scan code too
}

uint8_t WaitForKey(Host& host) {
  // Nothing on a menu changes by itself (the clocks beneath stand still), so the host may wait
  // for input alone.
  for (;;) {
    host.ScreenQuietFor(UntilAKey);
    if (host.KeyWaiting()) return host.ReadKey();
  }
}

uint8_t UpperKey(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

bool DetectMouse(Host& host) {
  if (!host.MouseVectorSet()) return false;
  return host.MouseReset() != 0;
}

bool MouseButtonDown(Host& host) { return host.MouseButtons() != 0; }

}  // namespace quorvale
