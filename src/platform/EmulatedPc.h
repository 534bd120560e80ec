// The PC that both hosts emulate: video memory, BIOS data, cursor shape and the text window
// services on top of that memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace quorvale {

class EmulatedPc : public Platform {
 public:
  EmulatedPc();

  uint8_t VideoMode() override { return Mode; }
  uint8_t ScreenColumns() override { return Columns; }
  uint8_t ActivePage() override { return Page; }
  uint16_t EquipmentWord() override { return Equipment; }
  uint8_t FontInfoRows() override { return FontRows; }

  uint16_t GetCursorShape(uint8_t page) override;
  void SetCursorShape(uint16_t shape) override;

  uint8_t* VideoMemory(uint16_t segment) override;

  uint8_t ReadPort(uint16_t port) override;
  void DisableInterrupts() override { InterruptsOff = true; }
  void EnableInterrupts() override { InterruptsOff = false; }

  TextWindow& Window() override { return Win; }
  void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) override;
  void ClearWindow() override;
  void GotoXY(uint8_t x, uint8_t y) override;
  uint8_t WhereX() override;
  uint8_t WhereY() override;

  // The screen as the hosts show it: 80 x 25 cells of the colour segment, character then
  // attribute; the cursor (0-based, absolute) and whether it is visible.
  const uint8_t* ScreenCells() const { return ColorMemory.get(); }
  uint8_t CursorColumn() const { return CursorCol; }
  uint8_t CursorRow() const { return CursorRowPos; }
  bool CursorVisible() const { return (CursorShape & 0x2000) == 0; }

 protected:
  // Called before the keyboard, the video memory or the cursor is used: the terminal host
  // takes the terminal over here.
  virtual void OnScreenAccess() {}

  // The adapter: the terminal host is a VGA in mode 3; the fake host may change these.
  uint8_t Mode = 3;
  uint8_t Columns = 80;
  uint8_t Page = 0;
  uint16_t Equipment = 0x0020;  // bits 4-5 = 10b: 80 x 25 colour
  uint8_t FontRows = 24;        // a VGA answers the font query with rows - 1
  bool RetraceToggles = false;  // a CGA's status bit goes up and down; a host's always reads 1
  bool InterruptsOff = false;

 private:
  std::unique_ptr<uint8_t[]> ColorMemory;  // 64 KiB at B800h
  std::unique_ptr<uint8_t[]> MonoMemory;   // 64 KiB at B000h, made at the first use
  uint16_t CursorShape = 0x0607;
  uint8_t CursorCol = 0, CursorRowPos = 0;
  TextWindow Win;
  unsigned RetracePhase = 0;
};

}  // namespace quorvale
