// The PC of the tests: an EmulatedPc whose bus is recorded, on one of the adapters the program
// knows, and its cells read back by screen position.
#pragma once

#include <cstdint>
#include <string>

#include "pc/EmulatedPc.h"

namespace quorvale {

enum class Adapter { Vga, Cga, Mono, Mono40 };
// The adapters as their BIOS describes them: a VGA; a CGA, whose status bit toggles and whose
// BIOS does not answer the font query; a monochrome adapter at 80 and at 40 columns.
VideoAdapter Describe(Adapter adapter);

struct FakePc {
  FakePc() { Pc.BusLog = &Bus; }
  FakePc(const FakePc&) = delete;
  FakePc& operator=(const FakePc&) = delete;

  EmulatedPc Pc;
  std::string Bus;  // its status port reads and interrupt flag changes (EmulatedPc::BusLog)

  void SetAdapter(Adapter adapter) { Pc.SetAdapter(Describe(adapter)); }

  // The cell at screen column x, row y (both from 1) of the current display segment.
  uint8_t CharAt(int x, int y);
  uint8_t AttrAt(int x, int y);
  // The characters of row y from column x, count cells.
  std::string TextAt(int x, int y, int count);
};

}  // namespace quorvale
