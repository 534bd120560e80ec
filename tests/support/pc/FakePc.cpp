/*
 * Describes each adapter for the emulated PC and reads characters and attributes back from video
 * memory by 1-based screen position.
 */
#include "FakePc.h"

#include "pc/PcScreen.h"

namespace quorvale {

VideoAdapter Describe(Adapter adapter) {
  switch (adapter) {
    case Adapter::Vga: return VideoAdapter{};
    case Adapter::Cga: return VideoAdapter{.FontRows = 0, .RetraceToggles = true};
    case Adapter::Mono: return VideoAdapter{.Mode = 7, .Equipment = 0x0030, .FontRows = 0};
    case Adapter::Mono40:
      return VideoAdapter{.Mode = 7, .Columns = 40, .Equipment = 0x0030, .FontRows = 0};
  }
  return VideoAdapter{};
}

uint8_t FakePc::CharAt(int x, int y) {
  const uint8_t* mem = Pc.VideoMemory(Pc.VideoMode() == 7 ? MonoSegment : ColorSegment);
  // A cell is two bytes, the character and then the attribute: at 80 columns, x 3 and y 2 is cell
  // 82, so bytes 164 and 165.
  return mem[((y - 1) * Pc.ScreenColumns() + (x - 1)) * 2];
}

uint8_t FakePc::AttrAt(int x, int y) {
  const uint8_t* mem = Pc.VideoMemory(Pc.VideoMode() == 7 ? MonoSegment : ColorSegment);
  return mem[((y - 1) * Pc.ScreenColumns() + (x - 1)) * 2 + 1];
}

std::string FakePc::TextAt(int x, int y, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(CharAt(x + i, y));
  return s;
}

}  // namespace quorvale
