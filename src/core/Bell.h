// The short tone that answers a refused key or value (550 Hz for 200 ms).
#pragma once

#include "host/Host.h"

namespace quorvale {

inline void Beep(Host& host) {
  host.Sound(550);
  host.Delay(200);
  host.NoSound();
}

}  // namespace quorvale
