// The terminal host: the emulated PC shown in a real terminal (our own tty layer, presenter and
// key decoder; terminfo only for capabilities), the local clock, the own path, the real files.
#pragma once

#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/EmulatedPc.h"
#include "platform/Files.h"

namespace quorvale {

class TerminalHost : public EmulatedPc {
 public:
  TerminalHost(int argc, char** argv);
  ~TerminalHost() override;  // gives the terminal back if it was taken over

  // The end of the run: the last presentation, the terminal given back, and console text
  // written while the screen was taken over printed to standard output.
  void Finish();

  TimeOfDay GetTime() override;
  int64_t SteadyHundredths() override;
  Date GetDate() override;
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  void ScreenQuietFor(double seconds) override;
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

 protected:
  void OnScreenAccess() override;

 private:
  struct Terminal;  // tty, presenter state, key decoder, signals
  void TakeOverTerminal();
  void PresentScreen();
  // Waits for input (or a resize, or the timeout; nullptr: none), then queues what it brought.
  void PumpInput(const timespec* timeout);
  void ShowAgain();  // after a resize or a continue: everything is sent again
  std::unique_ptr<Terminal> Term;
  std::vector<std::string> Args;
  std::string SelfPath;
  PosixFiles RealFiles;
};

}  // namespace quorvale
