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

#include "terminal/Presenter.h"
#include "terminal/TerminalLine.h"

namespace quorvale {

// Alternate screen, cursor hidden, autowrap off (the bottom-right cell never scrolls),
// attributes reset, screen cleared once, mouse reports on (press and release, SGR form).
inline constexpr std::string_view TakeOverSequence =
    "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J\x1b[?1000h\x1b[?1006h";
// Mouse reports on, the last step of the take-over (left out inside GNU screen, which holds a
// lone Esc back while they are on), and off: the first step of every give-back.
inline constexpr std::string_view MouseOnSequence = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view MouseOffSequence = "\x1b[?1006l\x1b[?1000l";
// The take-over in reverse: mouse off, attributes reset, cursor visible (its shape and blinking
// were never touched), autowrap on, back to the normal screen with what it showed before.
inline constexpr std::string_view GiveBackSequence =
    "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// Where there is no alternate screen to leave, the give-back leaves the screen blank in the
// terminal's default colours (after the attribute reset), the cursor at the top left.
inline constexpr std::string_view ClearOnGiveBack = "\x1b[2J\x1b[H";
// Before a full presentation: the terminal's default colours, everything blank, cursor hidden.
inline constexpr std::string_view ClearSequence = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";

// The strings of a terminal: keypad-transmit mode on last at the take-over, off first at the
// give-back, so that its keys send what its terminfo entry names while the program runs.
std::string TakeOverString(std::string_view keypadOn, bool mouseReports = true);
std::string GiveBackString(std::string_view keypadOff, bool clearScreen = false);

// GNU screen is the terminal the program runs in: its own, innermost one (tmux sets TERM=screen
// too, so TERM does not tell). Its default has no alternate screen, and it holds a lone Esc back
// while mouse reports are on. $STY names the screen (its process id first); a tmux server
// started inside screen passes $STY on to its panes, and a terminal started from screen keeps
// it, so the screen counts only when its process is an ancestor of this one, nearer than the
// tmux server $TMUX names. Where the ancestors cannot be read, $STY decides alone.
bool InsideGnuScreen();
// The same for the given $STY and $TMUX (either may be null), from the parent `from` upwards.
bool InsideGnuScreen(const char* sty, const char* tmux, pid_t from);

// What the environment says of colours: TERM, COLORTERM, QUORVALE_PALETTE and NO_COLOR (empty
// when not set).
struct ColorEnvironment {
  std::string_view Term{}, ColorTerm{}, Palette{}, NoColor{};
  // GNU screen (4.x) shows no colour by value: a COLORTERM it inherited speaks of the terminal
  // it runs in.
  bool InGnuScreen = false;
};
ColorEnvironment ColorEnvironmentNow();

// The colour level from terminfo (its number of colours, negative when it has none; whether it
// shows direct colour) and the environment. The PC's colours go by value where the terminal
// shows direct colour, unless QUORVALE_PALETTE=terminal keeps its own palette; every xterm-like
// emulator shows 16 colours whatever its entry says, if the entry has colours at all; an entry
// without colours, or NO_COLOR, gets the monochrome rendering.
ColorLevel ChooseColorLevel(int terminfoColors, bool terminfoDirect, const ColorEnvironment& env);

// The time from a wall-clock reading to the next boundary of a hundredth (10 ms), so that a
// waiting program sees every hundredth of the clock as soon as it begins. Never zero.
timespec ToNextHundredth(const timespec& realNow);

// The time from a wall-clock reading to a moment at which the screen changes, at most a second;
// when that moment has passed, the time to the next hundredth. Never zero.
timespec QuietWait(const timespec& realNow, const timespec& until);

// A terminfo string without its padding ("$<5>", "$<10/>", "$<2.5*>"): delays for terminals
// that need them, which no terminal of today does and which would otherwise be sent as text.
std::string WithoutPadding(std::string_view capability);

TerminalCaps QueryTerminfo(const char* term, int fd);

// The system's clocks.
class SystemClock : public HostClock {
 public:
  timespec WallNow() override;
  uint64_t MonotonicMs() override;
};

// The controlling terminal: standard input for keys and raw mode, standard output for the screen.
class Tty : public TerminalLine {
 public:
  Tty();  // installs the signal handlers (once per process)
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  ~Tty() override;

  const char* NotATerminal() const override;
  TerminalCaps Describe(const char* term) const override;
  // The signal handlers are ready before anything changes.
  bool TakeOver(std::string_view takeOver, std::string_view giveBack) override;
  void TakeOverAgain() override;
  void GiveBack() override;
  void ReplaceGiveBack(std::string_view giveBack) override;
  std::optional<BeneathScreen> ReadBeneath() override;
  bool TakenOver() const override;

  // Writes all bytes (partial writes and interrupted calls go on), waiting for a terminal that
  // is slow to read; stops when the terminal is no longer ours or the write fails.
  void Write(std::string_view bytes) override;
  // Through the terminal's own non-blocking descriptor where there is one; a wait meanwhile
  // also ends when the terminal takes more.
  void Send(std::string_view bytes) override;
  bool Drained() override;
  std::pair<int, int> Size() const override;
  TtyEvents Wait(const timespec* timeout) override;
  // A timer descriptor on the wall clock in the poll set: it fires at the deadline itself, where
  // a poll timeout of a second gets the kernel's slack of about a millisecond. A step of the
  // wall clock cancels it, which wakes the wait too.
  TtyEvents WaitUntil(const timespec& wallDeadline, const timespec& timeout) override;
  ssize_t Read(char* buffer, std::size_t size) override;

 private:
  bool RawMode() const;
  void SendUnsent();  // as much of Unsent as the terminal takes now
  void OpenWaitSets();
  TtyEvents Poll(const timespec* timeout, bool withTimer);
  bool Ready = false;
  int PipeRead = -1;
  int TimerFd = -1;  // -1 when the system has none: the timeout alone ends the wait
  // Sets registered once (standard input and the pipe; the same and the timer), so that a wait
  // costs the kernel no registration of its own; -1 when the system has none: poll instead.
  int WaitSet = -1, TimedWaitSet = -1;
  termios Raw{};
  std::string TakeOverBytes;
  std::string Unsent;  // the part of the last presentation the terminal has not taken yet
};

}  // namespace quorvale
