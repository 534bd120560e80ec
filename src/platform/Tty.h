// The tty layer of the terminal host: the controlling terminal in raw mode, the escape strings
// that take it over and give it back, the signal handlers that always give it back, the wait
// for input, and what terminfo says about the terminal (asked only for capabilities).
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Presenter.h"

namespace quorvale {

// Alternate screen, cursor hidden, autowrap off (the bottom-right cell never scrolls),
// attributes reset, screen cleared once, mouse reports on (press and release, SGR form).
inline constexpr std::string_view TakeOverSequence =
    "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J\x1b[?1000h\x1b[?1006h";
// The same in reverse: mouse off, attributes reset, cursor visible in the terminal's own shape,
// autowrap on, back to the normal screen with what it showed before.
inline constexpr std::string_view GiveBackSequence =
    "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";
// Before a full presentation: the terminal's default colours, everything blank, cursor hidden.
inline constexpr std::string_view ClearSequence = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";

// The colour level from terminfo's number of colours (negative when it has none) and TERM.
// Every xterm-like emulator shows 16 colours whatever its entry says.
ColorLevel ChooseColorLevel(int terminfoColors, std::string_view term);

// The time from a wall-clock reading to the next boundary of a hundredth (10 ms), so that a
// waiting program sees every hundredth of the clock as soon as it begins. Never zero.
timespec ToNextHundredth(const timespec& realNow);

// The time from a wall-clock reading to a moment at which the screen changes, at most a second;
// when that moment has passed, the time to the next hundredth. Never zero.
timespec QuietWait(const timespec& realNow, const timespec& until);

// What terminfo knows of a terminal type.
struct TerminalCaps {
  bool Known = false;          // the type has an entry
  bool CanAddress = false;     // it can move the cursor to a row and column
  int Colors = -1;             // number of colours, negative when none
  std::vector<std::pair<std::string, uint8_t>> Keys;  // its key strings and their scan codes
};
TerminalCaps QueryTerminfo(const char* term, int fd);

// What a wait for input brought.
struct TtyEvents {
  bool Input = false;    // standard input has bytes
  bool HungUp = false;   // standard input is gone
  bool Resized = false;  // the window changed size
  bool Continued = false;  // the program was stopped and goes on: take the terminal over again
};

// The controlling terminal: standard input for keys and raw mode, standard output for the screen.
class Tty {
 public:
  Tty();  // installs the signal handlers (once per process)
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  ~Tty();

  // Raw mode and the take-over sequence; the signal handlers are ready before anything changes.
  // False (and errno) when the terminal's settings cannot be read or changed.
  bool TakeOver();
  // Raw mode and the take-over sequence again, after the program was stopped and continued.
  void TakeOverAgain();
  // The give-back sequence, late input drained, the saved settings restored.
  void GiveBack();
  bool TakenOver() const;

  // Writes all bytes (partial writes and interrupted calls go on); stops when the terminal is
  // no longer ours (given back by a signal) or the write fails.
  void Write(std::string_view bytes) const;
  // Columns and rows; 0 when the terminal does not say.
  std::pair<int, int> Size() const;

  // Waits until input, a signal event or the timeout (nullptr: no timeout).
  TtyEvents Wait(const timespec* timeout) const;
  // Reads what standard input has, without waiting; 0 when nothing.
  ssize_t Read(char* buffer, std::size_t size) const;

 private:
  bool RawMode() const;
  bool Ready = false;
  int PipeRead = -1;
  termios Raw{};
};

}  // namespace quorvale
