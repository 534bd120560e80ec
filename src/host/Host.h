// What differs between the hosts the program runs on (the terminal, and the fake host of the
// tests): clock, keyboard, speaker, console, mouse, the own file, files, command line, exit.
// The PC itself, the same on every host, is EmulatedPc; each host owns one.
#pragma once

#include <cstdint>
#include <limits>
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

// The daylight saving of the computer's zone at one moment. NoRules: the zone's offset from UTC
// is the same all that year, so it has no period of its own.
enum class ZoneDaylight : uint8_t { NoRules, Standard, Daylight };

// The quiet of a screen that waits for a key with nothing on it that could change (a menu, the
// help, the editor): the question for a key may wait for input alone.
inline constexpr double UntilAKey = std::numeric_limits<double>::infinity();

// Thrown by Host::Exit; main (or a test) catches it and ends with the code.
struct ProgramExit {
  int Code;
};

class Host {
 public:
  virtual ~Host() = default;

  // Time of day and date, local time.
  virtual TimeOfDay GetTime() = 0;
  virtual Date GetDate() = 0;
  // The zone's daylight saving at the moment of the last GetTime or GetDate, from the same
  // conversion that gave that time and date.
  virtual ZoneDaylight DaylightSaving() = 0;
  // Hundredths of a second on a clock that only runs forward and is never stepped with the
  // system time; its origin means nothing. Durations are measured on it.
  virtual int64_t SteadyHundredths() = 0;

  // Keyboard. ReadKey waits; an extended key gives 0 and then its scan code.
  // Ctrl-Break during a read ends the program with exit code 255.
  virtual bool KeyWaiting() = 0;
  virtual uint8_t ReadKey() = 0;
  // The screen will not change by itself before the clock, as last read, has advanced by this
  // many seconds: the next question for a key may wait that long (a key ends the wait at once).
  // UntilAKey: it stays until a key comes.
  virtual void ScreenQuietFor(double seconds) = 0;

  // Before the first draw over a screen that is not cleared: what the screen shows, where the
  // host can tell, goes into the PC's video memory and its cursor becomes the PC's cursor.
  // Elsewhere the PC stays as it is.
  virtual void ReadScreenBeneath() = 0;

  virtual void Delay(unsigned milliseconds) = 0;
  virtual void Sound(unsigned hertz) = 0;
  virtual void NoSound() = 0;

  // Console text output: code page 437 bytes, '\n' as line end.
  virtual void ConsoleWrite(std::string_view text) = 0;
  // A text as the user typed it (UTF-8, from the command line), shown as typed: its characters
  // as they were, control characters as their code page 437 glyphs, never raw.
  virtual void ConsoleWriteTyped(std::string_view typed);

  // Mouse driver: is the interrupt 33h vector set; function 0 (BX: buttons); function 3
  // (BX: pressed).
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
