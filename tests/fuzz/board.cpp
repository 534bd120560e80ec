// Any 229 bytes as the stored record: the board is drawn, redrawn and updated on the fake host.
// Checks: nothing is written outside the 80 x 25 screen, the record is not changed, every time
// shown is hh:mm:ss within the day, and closing the board gives back the screen beneath.
// Bytes after the record choose the start time, the date and the clock's steps between updates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FakeHost.h"
#include "core/App.h"
#include "screen/Popup.h"

namespace {

using namespace quorvale;

bool IsTime(FakeHost& host, ScreenPos pos) {
  const std::string t = host.TextAt(pos.Column, pos.Row, 8);
  for (std::size_t i : {0U, 1U, 3U, 4U, 6U, 7U})
    if (t[i] < '0' || t[i] > '9') return false;
  if (t[2] != ':' || t[5] != ':') return false;
  const int hours = (t[0] - '0') * 10 + (t[1] - '0');
  return hours < 24 || t == "24:00:00";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FakeHost host;
  auto app = std::make_unique<App>(host, host.Pc);
  std::memcpy(&app->Config, data, std::min(size, BlockSize));
  const ConfigRecord stored = app->Config;
  const uint8_t* extra = size > BlockSize ? data + BlockSize : nullptr;
  const std::size_t extraSize = extra ? size - BlockSize : 0;
  auto extraByte = [&](std::size_t i) -> int { return i < extraSize ? extra[i] : 0; };

  // A screen beneath the board, so that what comes back can be checked.
  uint8_t* video = host.Pc.VideoMemory(ColorSegment);
  for (std::size_t i = 0; i < ScreenBytes; i += 2) {
    video[i] = static_cast<uint8_t>('a' + i / 2 % 26);
    video[i + 1] = static_cast<uint8_t>(i / 2 % 251);
  }
  std::vector<uint8_t> beneath(video, video + ScreenBytes);
  if (app->Config.ClearScreen != 0)
    for (std::size_t i = 0; i < ScreenBytes; i += 2) beneath[i] = ' ', beneath[i + 1] = 0x07;
  const std::vector<uint8_t> offScreen(video + ScreenBytes, video + 0x10000);

  host.SetTime(extraByte(0) % 24, extraByte(1) % 60, extraByte(2) % 60, extraByte(3) % 100);
  host.SetDate(1980 + extraByte(4) % 120, 1 + extraByte(5) % 12, 1 + extraByte(6) % 31);
  InitTimeBase(app->Time, host);
  if (extraByte(7) & 1)
    SetCommandLineTime(app->Time, extraByte(8) % 25, extraByte(9) % 60, extraByte(10) % 60);

  DrawBoard(BoardOf(*app));
  for (std::size_t step = 0; step < 8; ++step) {
    if (step == 4) DrawBoard(BoardOf(*app));  // a redraw closes the old board first
    UpdateClocks(BoardOf(*app));
    for (std::size_t k = 1; k <= static_cast<std::size_t>(app->Board.Clocks); ++k)
      if (!IsTime(host, app->Board.TimePos[k])) __builtin_trap();
    host.Advance(extraByte(11 + step) * 0.37);
  }

  if (std::memcmp(&stored, &app->Config, BlockSize) != 0) __builtin_trap();
  if (std::memcmp(offScreen.data(), video + ScreenBytes, offScreen.size()) != 0) __builtin_trap();
  if (app->Screen.PopupTop == nullptr || app->Screen.PopupTop->Link != nullptr) __builtin_trap();
  CloseWindow(app->Screen);
  if (std::memcmp(beneath.data(), video, ScreenBytes) != 0) __builtin_trap();
  return 0;
}
