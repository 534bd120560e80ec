// What the terminal host needs of the world, behind two small interfaces: the terminal line
// (the tty, or a fake terminal in the tests) and the clocks (the system's, or a settable one).
// The host's own rules are written once against these: every byte it writes and every wait
// goes through them.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/ScreenBeneath.h"

namespace quorvale {

// What terminfo knows of a terminal type.
struct TerminalCaps {
  bool Known = false;           // the type has an entry
  bool CanAddress = false;      // it can move the cursor to a row and column
  int Colors = -1;              // number of colours, negative when none
  bool DirectColor = false;     // it shows colours by value (RGB or Tc)
  bool AlternateScreen = true;  // smcup and rmcup: the screen beneath comes back at the end
  bool CanRepeat = false;       // rep, in the standard form: CSI n b repeats the last glyph
  std::string KeypadOn;         // smkx: the keys send the strings the entry names
  std::string KeypadOff;        // rmkx
  // The alternate character set: acsc (the VT100 line characters and the terminal's own),
  // smacs and rmacs around them, enacs once at the take-over; empty where it has none.
  std::string AlternateChars, AlternateOn, AlternateOff, AlternateEnable;
  std::vector<std::pair<std::string, uint8_t>> Keys;  // its key strings and their scan codes
};

// What a wait for input brought.
struct TtyEvents {
  bool Input = false;      // standard input has bytes
  bool HungUp = false;     // standard input is gone
  bool Resized = false;    // the window changed size
  bool Continued = false;  // the program was stopped and goes on: take the terminal over again
};

// The standard streams, as ordinary output outside the taken-over screen.
enum class ConsoleStream : uint8_t { Out, Error };

class TerminalLine {
 public:
  virtual ~TerminalLine() = default;

  // Why the screen cannot be had from the standard streams; nullptr when both are terminals.
  virtual const char* NotATerminal() const = 0;
  virtual TerminalCaps Describe(const char* term) const = 0;

  // Raw mode, then takeOver is written; giveBack is what every way of giving the terminal back
  // sends (signal handlers included). False (and errno) when the settings cannot be changed.
  virtual bool TakeOver(std::string_view takeOver, std::string_view giveBack) = 0;
  // Raw mode and the take-over string again, after the program was stopped and continued.
  virtual void TakeOverAgain() = 0;
  // The give-back string, late input drained, the saved settings restored.
  virtual void GiveBack() = 0;
  // What the program's own end sends instead (the signals keep what TakeOver was given).
  virtual void ReplaceGiveBack(std::string_view giveBack) = 0;
  // What the terminal shows, where it can tell (before the take-over); nothing when unknown.
  virtual std::optional<BeneathScreen> ReadBeneath() = 0;
  // The terminal is ours: not given back (by the program or a signal).
  virtual bool TakenOver() const = 0;

  // Writes all bytes, waiting for a terminal that is slow to read (after what Send kept).
  virtual void Write(std::string_view bytes) = 0;
  // A presentation: written without waiting where the terminal can say it would; what it does
  // not take now is kept, and goes first when it can. False when the terminal took none of it
  // (and nothing was kept): the caller offers a newer one later instead.
  virtual bool Send(std::string_view bytes) {
    Write(bytes);
    return true;
  }
  // Everything sent has gone out to the terminal (what was kept is tried again first).
  virtual bool Drained() { return true; }
  // Columns and rows; 0 when the terminal does not say.
  virtual std::pair<int, int> Size() const = 0;
  // Waits until input, a signal event or the timeout (nullptr: no timeout).
  virtual TtyEvents Wait(const timespec* timeout) = 0;
  // The same, ending also when the wall clock reaches wallDeadline: an absolute moment, so that
  // the wake-up lands on the clock's own boundary. The timeout, measured on the monotonic clock,
  // still ends it when the wall clock is stepped back meanwhile.
  virtual TtyEvents WaitUntil(const timespec& wallDeadline, const timespec& timeout) = 0;
  // Reads what standard input has, without waiting; 0 when nothing.
  virtual ssize_t Read(char* buffer, std::size_t size) = 0;

  // Outside the taken-over screen (before the take-over, after the give-back): whether a
  // standard stream is a terminal, and all bytes written to it as they are.
  virtual bool IsTerminal(ConsoleStream stream) const = 0;
  virtual void Print(ConsoleStream stream, std::string_view bytes) = 0;
};

class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual timespec WallNow() = 0;      // the system clock: what the times shown follow
  virtual uint64_t MonotonicMs() = 0;  // never steps: what waits are measured with
  // Sleeps until the monotonic clock reaches the moment (a delay while the terminal is not
  // taken over: nothing to watch meanwhile).
  virtual void SleepUntilMs(uint64_t monotonicMs) = 0;
};

// The system's clocks.
class SystemClock : public HostClock {
 public:
  timespec WallNow() override;
  uint64_t MonotonicMs() override;
  void SleepUntilMs(uint64_t monotonicMs) override;
};

}  // namespace quorvale
