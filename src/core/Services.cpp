#include "core/Services.h"

namespace quorvale {

void Beep(Host& host) {
  host.Sound(550);
  host.Delay(200);
  host.NoSound();
}

void FlushKeys(Host& host) {
  while (host.KeyWaiting())
    if (host.ReadKey() == 0) host.ReadKey();  // an extended key's scan code too
}

namespace {
void SetCursorOff(EmulatedPc& pc, bool off) {
  uint16_t shape = pc.GetCursorShape(pc.ActivePage());
  auto start = static_cast<uint8_t>(shape >> 8);
  start = off ? static_cast<uint8_t>(start | 0x20) : static_cast<uint8_t>(start & 0x1F);
  pc.SetCursorShape(static_cast<uint16_t>((start << 8) | (shape & 0xFF)));
}
}  // namespace

void HideCursor(EmulatedPc& pc) { SetCursorOff(pc, true); }
void ShowCursor(EmulatedPc& pc) { SetCursorOff(pc, false); }

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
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

bool DetectMouse(Host& host) {
  if (!host.MouseVectorSet()) return false;
  return host.MouseReset() != 0;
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

bool MouseButtonDown(Host& host) { return host.MouseButtons() != 0; }

}  // namespace quorvale
