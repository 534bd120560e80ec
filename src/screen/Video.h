// Direct video output: writes straight into video memory, relative to the current text window
// and clipped to it; frames with titles; saving and restoring rectangles and the window state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/EmulatedPc.h"

namespace quorvale {

struct WindowState {
  uint16_t WindowTopLeft = 0;
  uint16_t WindowBottomRight = 0;
  uint8_t CursorX = 1;  // window-relative, from 1
  uint8_t CursorY = 1;
  uint8_t TextAttribute = 0x07;
};

// Top-left, top, top-right, left, right, bottom-left, bottom, bottom-right, left and
// right title mark.
using FrameSet = std::array<uint8_t, 10>;

struct PopupNode;

// The text screen of the run: the PC, the choices made at start-up and the popup stack.
struct TextScreen {
  explicit TextScreen(EmulatedPc& pc);
  ~TextScreen();
  TextScreen(const TextScreen&) = delete;
  TextScreen& operator=(const TextScreen&) = delete;

  EmulatedPc& Pc;
  bool SnowFlag = false;                 // stores wait for a horizontal retrace (CGA)
  uint16_t VideoSegment = ColorSegment;  // for PutText and the shadows
  std::unique_ptr<PopupNode> PopupTop;   // the most recently opened popup; empty when none
};

// Decided once at start-up from what the video BIOS answers.
void DecideSnowFlag(TextScreen& screen);

void SaveWindowState(TextScreen& screen, WindowState& state);
void RestoreWindowState(TextScreen& screen, const WindowState& state);
void DrawFrame(TextScreen& screen, std::string_view title, const FrameSet& frame, uint8_t titleAttr,
               uint8_t frameAttr);
void WriteString(TextScreen& screen, uint8_t x, uint8_t y, std::string_view text, uint8_t attr);
void WriteRun(TextScreen& screen, uint8_t x, uint8_t y, uint8_t count, uint8_t character,
              uint8_t attr);
void SaveRect(TextScreen& screen, uint8_t* buffer);
void RestoreRect(TextScreen& screen, const uint8_t* buffer);
// The same, reading no more than bufferSize bytes: for a window that may have changed
// since the save.
void RestoreRect(TextScreen& screen, const uint8_t* buffer, std::size_t bufferSize);
uint16_t RectBufferSize(TextScreen& screen);

}  // namespace quorvale
