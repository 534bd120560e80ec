// The tty layer of the terminal host: the controlling terminal in raw mode, the signal handlers
// that always give it back, the wait for input, the standard streams as ordinary output, and
// what terminfo says about the terminal (asked only for capabilities).
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/TerminalLine.h"

namespace quorvale {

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
  bool IsTerminal(ConsoleStream stream) const override;
  void Print(ConsoleStream stream, std::string_view bytes) override;

  // Writes all bytes (partial writes and interrupted calls go on), waiting for a terminal that
  // is slow to read; stops when the terminal is no longer ours or the write fails.
  void Write(std::string_view bytes) override;
  // Through the terminal's own non-blocking descriptor where there is one; a wait meanwhile
  // also ends when the terminal takes more.
  bool Send(std::string_view bytes) override;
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
  std::string Unsent;    // the part of the last presentation the terminal has not taken yet
  bool Refused = false;  // the terminal took none of the last presentation: wait till it can
};

}  // namespace quorvale
