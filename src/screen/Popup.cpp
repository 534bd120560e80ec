/*
 * Keeps popups as a stack of nodes linked from screen.PopupTop, each holding the cells and window
 * state from before it opened. Opening saves the area including its shadow, darkens the shadow,
 * draws the frame and pushes the node; closing puts cells and state back and pops it. Popups
 * therefore close in reverse order, and the top one's inside must be the current window at that
 * moment. PutText writes straight to video memory at absolute positions, whatever the window, and
 * the frame's junction marks go through it.
 */
#include "screen/Popup.h"

#include <algorithm>
#include <cstddef>

namespace quorvale {

namespace {

constexpr char TopJunction = static_cast<char>(0xD1);     // ╤
constexpr char BottomJunction = static_cast<char>(0xCF);  // ╧
constexpr char LeftJunction = static_cast<char>(0xC7);    // ╟
constexpr char RightJunction = static_cast<char>(0xB6);   // ╢

constexpr std::size_t MaxBlankRun = 50;

// Byte offset of the cell at screen column x and row y (from 1) on an 80-column screen; 16 bits
// as on the PC.
uint16_t ScreenOffset(int x, int y) {
  // Two bytes per cell, character first: x 3, y 2 gives 160 + 4 = 164, with the attribute at 165.
  return static_cast<uint16_t>((y - 1) * ScreenWidth * 2 + (x - 1) * 2);
}

// Attributes above 0x80 become 0x88 and the others 0x08, so 0x9F turns into 0x88 and 0x1F into
// 0x08. Both results map to themselves, which lets the two shadow strips overlap at the corner.
void Darken(uint8_t* memory, int x, int y) {
  uint8_t& attr = memory[ScreenOffset(x, y) + 1];
  attr = attr > 0x80 ? 0x88 : 0x08;
}

void PutMark(TextScreen& screen, int x, int y, char mark, uint8_t attr) {
  PutText(screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y), std::string_view(&mark, 1),
          attr);
}

void DrawJunctions(TextScreen& screen, int x1, int y1, int x2, int y2, uint8_t layout,
                   uint8_t attr) {
  auto columnMarks = [&](int parts, int count) {
    for (int j = 1; j <= count; ++j) {
      // The division drops the remainder before multiplying, so the columns are equally spaced and
      // any excess falls to the right: x1 1, x2 80 and three parts give a step of 26 and marks at
      // 27 and 53.
      int x = x1 + j * ((x2 - x1) / parts);
      PutMark(screen, x, y1, TopJunction, attr);
      PutMark(screen, x, y2, BottomJunction, attr);
    }
  };
  auto rowMarks = [&](int y) {
    PutMark(screen, x1, y, LeftJunction, attr);
    PutMark(screen, x2, y, RightJunction, attr);
  };
  switch (layout) {
    case 2:
    case 3: columnMarks(layout, layout - 1); break;
    case 4:
      columnMarks(2, 1);
      // The row offsets are fixed and not compared with y2, so layouts 4 to 9 count on a frame
      // tall enough to hold them.
      rowMarks(y1 + 7);
      break;
    case 5:
    case 6:
      columnMarks(3, 2);
      rowMarks(y1 + 7);
      break;
    case 7:
    case 8:
    case 9:
      columnMarks(3, 2);
      rowMarks(y1 + 7);
      rowMarks(y1 + 14);
      break;
    default: break;
  }
}

void FreeChain(std::unique_ptr<PopupNode>& top) {
  // Each assignment detaches the next node before the previous one is deleted.
  while (top) top = std::move(top->Link);
}

}  // namespace

PopupNode::~PopupNode() { FreeChain(Link); }

void SelectVideoSegment(TextScreen& screen) {
  // Bits 4 and 5 of the equipment word hold the initial video mode; only the value 2, 80-column
  // colour, selects the colour segment.
  screen.VideoSegment =
      ((screen.Pc.EquipmentWord() >> 4) & 0x03) == 0x02 ? ColorSegment : MonoSegment;
}

void EmptyPopupStack(TextScreen& screen) { FreeChain(screen.PopupTop); }

void OpenWindow(TextScreen& screen, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t layout,
                std::string_view title, uint8_t windowAttr, uint8_t frameAttr) {
  EmulatedPc& pc = screen.Pc;
  auto node = std::make_unique<PopupNode>();
  // The shadow adds two columns and one row, cut at the screen edge: x2 78 or 79 both give 80, and
  // x2 80 leaves no right strip.
  node->SavedRight = static_cast<uint8_t>(x2 < ScreenWidth - 1 ? x2 + 2 : ScreenWidth);
  node->ShadowTop = static_cast<uint8_t>(y1 + 1);
  node->ShadowLeft = static_cast<uint8_t>(x1 + 2);
  node->SavedBottom = static_cast<uint8_t>(y2 < ScreenHeight ? y2 + 1 : ScreenHeight);
  SaveWindowState(screen, node->Saved);

  // The window is set to the whole saved area first, because the size and save calls below take no
  // rectangle of their own. Saving must also precede the darkening, or closing would bring the
  // shadow back.
  pc.SetWindow(x1, y1, node->SavedRight, node->SavedBottom);
  node->BufferSize = RectBufferSize(screen);
  node->Buffer = std::make_unique<uint8_t[]>(node->BufferSize);
  SaveRect(screen, node->Buffer.get());

  // The shadow darkens attributes only; the characters beneath stay readable.
  if (uint8_t* memory = pc.VideoMemory(screen.VideoSegment)) {
    for (int y = node->ShadowTop; y <= node->SavedBottom; ++y)
      for (int x = x2 + 1; x <= node->SavedRight; ++x) Darken(memory, x, y);
    if (y2 < ScreenHeight)
      for (int x = node->ShadowLeft; x <= node->SavedRight; ++x) Darken(memory, x, y2 + 1);
  }

  pc.SetWindow(x1, y1, x2, y2);
  DrawFrame(screen, title, StandardFrame, windowAttr, frameAttr);
  DrawJunctions(screen, x1, y1, x2, y2, layout, frameAttr);

  // Linked last, so that running out of memory above leaves the stack as it was.
  node->Link = std::move(screen.PopupTop);
  screen.PopupTop = std::move(node);
  pc.Window().TextAttribute = windowAttr;
  pc.ClearWindow();
}

void CloseWindow(TextScreen& screen) {
  if (!screen.PopupTop) return;
  EmulatedPc& pc = screen.Pc;
  PopupNode& node = *screen.PopupTop;
  // The inside's 0-based left and top are the frame's 1-based corner.
  const TextWindow& win = pc.Window();
  // The corner comes from the current window, not from the node, so this must run before
  // RestoreWindowState replaces that window.
  pc.SetWindow(static_cast<uint8_t>(win.WindowTopLeft & 0xFF),
               static_cast<uint8_t>(win.WindowTopLeft >> 8), node.SavedRight, node.SavedBottom);
  RestoreRect(screen, node.Buffer.get(), node.BufferSize);
  node.Buffer.reset();
  RestoreWindowState(screen, node.Saved);
  // The move empties node.Link before the old top is deleted, so the older popups survive; the
  // node reference is dangling afterwards.
  screen.PopupTop = std::move(node.Link);
}

void PutText(TextScreen& screen, uint8_t x, uint8_t y, std::string_view text, uint8_t attr) {
  // Cells follow each other across row ends; the text stops at the last cell of the screen.
  long first = static_cast<long>(y - 1) * ScreenWidth + (x - 1);
  // Only the rows of the cells written count as written.
  const long from = std::clamp<long>(first, 0, ScreenWidth * ScreenHeight);
  const long to =
      std::clamp<long>(first + static_cast<long>(text.size()), from, ScreenWidth * ScreenHeight);
  // The range only names the cells to be written; the returned pointer is still indexed from the
  // start of the segment.
  uint8_t* memory = screen.Pc.VideoMemory(screen.VideoSegment, static_cast<std::size_t>(from) * 2,
                                          static_cast<std::size_t>(to - from) * 2);
  if (memory == nullptr) return;
  for (std::size_t k = 0; k < text.size(); ++k) {
    long cell = first + static_cast<long>(k);
    if (cell >= ScreenWidth * ScreenHeight) break;
    // A position of 0 can make the first cells negative: x 0, y 1 skips one character and puts the
    // second at column 1.
    if (cell < 0) continue;
    uint16_t offset = static_cast<uint16_t>(cell * 2);
    memory[offset] = static_cast<uint8_t>(text[k]);
    memory[offset + 1] = attr;
  }
}

// An odd blank goes to the right: 5 characters in width 20 get 7 before and 8 after. Each side is
// capped at MaxBlankRun, so the result is shorter than width when more than 100 blanks are needed.
std::string CenterText(std::string_view text, uint8_t width) {
  if (text.size() >= width) return std::string(text.substr(0, width));
  std::size_t before = std::min<std::size_t>((width - text.size()) / 2, MaxBlankRun);
  std::string out(before, ' ');
  out.append(text);
  out.append(std::min<std::size_t>(width - out.size(), MaxBlankRun), ' ');
  return out;
}

std::string PadText(std::string_view text, uint8_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out.substr(0, width);
}

}  // namespace quorvale
