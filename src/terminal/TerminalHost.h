// The terminal host: the emulated PC shown in a real terminal (our own tty layer, presenter and
// key decoder; terminfo only for capabilities), the local clock, the own path, the real files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Files.h"
#include "host/Host.h"
#include "host/VideoSegment.h"
#include "pc/EmulatedPc.h"
#include "terminal/TerminalLine.h"

namespace quorvale {

struct KeyEvent;

// Give-back: how long a pressed button's release is waited for, and the quiet that tells that
// no more mouse reports are on their way once reporting is off (bounded overall).
inline constexpr uint64_t ReleaseWaitMs = 500;
inline constexpr uint64_t MouseQuietMs = 50;
inline constexpr uint64_t MouseQuietMaxMs = 250;

class TerminalHost final : public Host {
 public:
  TerminalHost(int argc, char** argv);
  // On another terminal line and clock (a fake terminal in the tests).
  TerminalHost(int argc, char** argv, std::unique_ptr<TerminalLine> terminal,
               std::unique_ptr<HostClock> clock);
  ~TerminalHost() override;  // gives the terminal back if it was taken over

  // The PC this host shows. Nothing done to it takes the terminal over: the first question
  // for a key (or key read) does, so that text printed before stays ordinary output.
  EmulatedPc Pc{VideoAdapter{}, MappedBlankSegment};

  // The end of the run: the last presentation, the terminal given back, and console text
  // written while the screen was taken over printed to standard output.
  void Finish();

  TimeOfDay GetTime() override;
  int64_t SteadyHundredths() override;
  Date GetDate() override;
  ZoneDaylight DaylightSaving() override;
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  void ScreenQuietFor(double seconds) override;
  void ReadScreenBeneath() override;
  void Delay(unsigned milliseconds) override;
  void Sound(unsigned hertz) override;
  void NoSound() override;
  void ConsoleWrite(std::string_view text) override;
  void ConsoleWriteTyped(std::string_view typed) override;
  bool MouseVectorSet() override;
  uint16_t MouseReset() override;
  uint16_t MouseButtons() override;
  std::string OwnPath() override;
  std::string OwnImagePath() override { return RunningImage; }
  FileSystem& Files() override { return RealFiles; }
  const std::vector<std::string>& Arguments() override { return Args; }
  [[noreturn]] void Exit(int code) override;

 private:
  // The terminal line and the clocks, the presenter's state, the key decoder, the key buffer,
  // the mouse buttons, the local clock, and what the rest rule is told of the questions before.
  struct Session;
  // The keyboard is asked for: the terminal is taken over now if it is not yet.
  void NeedTerminal();
  void TakeOverTerminal();
  bool PresentScreen();  // true when it sent something
  // The screen is still the one the take-over found (no frame has been sent for it yet).
  bool HoldingFirstFrame();
  // Waits for input (or a resize, or the timeout; nullptr: none, or the wall clock reaching
  // wallDeadline when given), then queues what it brought.
  void PumpInput(const timespec* timeout, const timespec* wallDeadline = nullptr);
  // Reads every byte there is; false when the terminal is gone.
  bool ReadAll(std::vector<KeyEvent>& out);
  void ShowAgain();       // after a resize or a continue: everything is sent again
  void LetMouseSettle();  // before the give-back: no mouse report is left for the shell
  std::unique_ptr<Session> TheSession;
  std::vector<std::string> Args;
  std::string SelfPath;
  PosixFiles RealFiles;
};

}  // namespace quorvale
