// Popup windows with drop shadows on a stack, and text at absolute screen positions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "screen/Video.h"

namespace quorvale {

struct PopupNode {
  ~PopupNode();  // frees the older nodes one by one: a deep stack must not recurse

  std::unique_ptr<PopupNode> Link;  // the popup opened before this one
  WindowState Saved;                // the window state just before this popup opened
  uint8_t SavedRight = 0;           // XR: right column of the saved area
  uint8_t ShadowTop = 0;            // first row of the right shadow strip
  uint8_t ShadowLeft = 0;           // first column of the bottom shadow strip
  uint8_t SavedBottom = 0;          // YB: bottom row of the saved area
  std::unique_ptr<uint8_t[]> Buffer;
  uint16_t BufferSize = 0;  // bytes in Buffer
};

// The frame of every popup: double lines, title marks ╡ and ╞.
inline constexpr FrameSet StandardFrame = {0xC9, 0xCD, 0xBB, 0xBA, 0xBA,
                                           0xC8, 0xCD, 0xBC, 0xB5, 0xC6};

void SelectVideoSegment(TextScreen& screen);
// Closes nothing: forgets every popup (start-up).
void EmptyPopupStack(TextScreen& screen);

void OpenWindow(TextScreen& screen, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t layout,
                std::string_view title, uint8_t windowAttr, uint8_t frameAttr);
void CloseWindow(TextScreen& screen);

void PutText(TextScreen& screen, uint8_t x, uint8_t y, std::string_view text, uint8_t attr);
std::string CenterText(std::string_view text, uint8_t width);
std::string PadText(std::string_view text, uint8_t width);

}  // namespace quorvale
