// The PC services the program is written against: one interface, two hosts (the terminal and
// the fake host of the tests). What the two share, the emulated PC, is in EmulatedPc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

class FileSystem;

struct TimeOfDay {
  uint8_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

struct Date {
  uint16_t Year = 1993;
  uint8_t Month = 1, Day = 1;
};

// Thrown by Platform::Exit; main (or a test) catches it and ends with the code.
struct ProgramExit {
  int Code;
};

// The current text window of the screen services. Corners: column in the low byte, row in the
// high byte, both from 0, inclusive.
struct TextWindow {
  uint16_t WindowTopLeft = 0x0000;
  uint16_t WindowBottomRight = 0x184F;
  uint8_t TextAttribute = 0x07;
};

inline constexpr uint16_t ColorSegment = 0xB800;
inline constexpr uint16_t MonoSegment = 0xB000;

class Platform {
 public:
  virtual ~Platform() = default;

  // Time of day and date, local time.
  virtual TimeOfDay GetTime() = 0;
  virtual Date GetDate() = 0;
  // Hundredths of a second on a clock that only runs forward and is never stepped with the
  // system time; its origin means nothing. Durations are measured on it.
  virtual int64_t SteadyHundredths() = 0;

  // Keyboard. ReadKey waits; an extended key gives 0 and then its scan code.
  // Ctrl-Break during a read ends the program with exit code 255.
  virtual bool KeyWaiting() = 0;
  virtual uint8_t ReadKey() = 0;
  // The screen will not change by itself before the clock, as last read, has advanced by this
  // many seconds: the next question for a key may wait that long (a key ends the wait at once).
  virtual void ScreenQuietFor(double /*seconds*/) {}

  virtual void Delay(unsigned milliseconds) = 0;
  virtual void Sound(unsigned hertz) = 0;
  virtual void NoSound() = 0;

  // BIOS data: video mode (0040:0049), columns per row (0040:004A), active page (0040:0062),
  // the equipment word (interrupt 11h), the answer to the font-information query
  // (interrupt 10h, AX = 1130h, BH = 0: DL, 0 when the BIOS does not answer it).
  virtual uint8_t VideoMode() = 0;
  virtual uint8_t ScreenColumns() = 0;
  virtual uint8_t ActivePage() = 0;
  virtual uint16_t EquipmentWord() = 0;
  virtual uint8_t FontInfoRows() = 0;

  // Cursor shape (video functions 03h and 01h): start line in the high byte, end line in the low.
  virtual uint16_t GetCursorShape(uint8_t page) = 0;
  virtual void SetCursorShape(uint16_t shape) = 0;

  // The 64 KiB of a video segment (B800h or B000h); offsets are 16 bits and wrap as on the PC.
  // nullptr for any other segment.
  virtual uint8_t* VideoMemory(uint16_t segment) = 0;

  // The CGA status port 3DAh (bit 0: horizontal retrace) and the interrupt flag.
  virtual uint8_t ReadPort(uint16_t port) = 0;
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;

  // Text window services. SetWindow takes 1-based corners, is ignored when they are invalid and
  // puts the cursor at the window's top-left. GotoXY is window-relative from 1 (ignored outside).
  virtual TextWindow& Window() = 0;
  virtual void SetWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) = 0;
  virtual void ClearWindow() = 0;
  virtual void GotoXY(uint8_t x, uint8_t y) = 0;
  virtual uint8_t WhereX() = 0;
  virtual uint8_t WhereY() = 0;

  // Console text output: code page 437 bytes, '\n' as line end.
  virtual void ConsoleWrite(std::string_view text) = 0;
  // A text as the user typed it (UTF-8, from the command line), shown as typed: its characters
  // as they were, control characters as their code page 437 glyphs, never raw.
  virtual void ConsoleWriteTyped(std::string_view typed);

  // Mouse driver: is the interrupt 33h vector set; function 0 (BX: buttons); function 3 (BX: pressed).
  virtual bool MouseVectorSet() = 0;
  virtual uint16_t MouseReset() = 0;
  virtual uint16_t MouseButtons() = 0;

  // The full path of the running program's own file, empty when none can be found.
  virtual std::string OwnPath() = 0;
  // A path that opens the running program's image, even after another file was renamed over
  // its own file.
  virtual std::string OwnImagePath() = 0;
  virtual FileSystem& Files() = 0;

  // Command-line parameters, without the program name, as typed (UTF-8).
  virtual const std::vector<std::string>& Arguments() = 0;

  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace quorvale
