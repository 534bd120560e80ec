// The fake host of the unit tests: video memory in an array, a settable clock that can advance
// at each keyboard poll (local time and date, or a UTC instant in a real zone), a scripted key
// queue, console output captured, exit as a value.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "FakePc.h"
#include "host/Files.h"
#include "host/Host.h"
#include "host/LocalZone.h"
#include "host/Zone.h"
#include "pc/EmulatedPc.h"

namespace quorvale {

// Thrown when the program reads past the end of the key script, or polls an empty queue more
// than MaxIdlePolls times in a row: it ends the test case.
struct ScriptEnd {};

// Someone at the keyboard (a Typist): told of every quiet hint, question for a key, key read
// and delay, before the host answers it.
class KeyboardUser {
 public:
  virtual void Hinted() = 0;
  virtual void Polled() = 0;
  virtual void Reading() = 0;
  virtual void Delaying() = 0;

 protected:
  ~KeyboardUser() = default;
};

// The PC it owns (Pc, Bus, CharAt ...) is a FakePc.
class FakeHost : public Host, public FakePc {
 public:
  FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // --- set-up by the test ---
  void SetTime(int hours, int minutes, int seconds, int hundredths = 0);
  void SetSeconds(double secondsOfDay);  // rounded to hundredths
  void SetDate(int year, int month, int day);
  double Seconds() const { return static_cast<double>(Clock) / 100.0; }
  void Advance(double seconds);  // the clock runs on; past midnight the date stays (tests set it)
  // The steady clock runs with the wall clock: Advance, the polls and delays move both, and
  // setting the time moves it on to the next moment that shows that time. StepClock moves the
  // wall clock alone, as setting the system time does.
  void StepClock(double seconds);
  // A real zone (a TZ name such as "Europe/Berlin") and a UTC instant: from then on the clock is
  // that instant, moved by Advance and StepClock, and time of day, date and daylight saving are
  // its local time in the zone, converted through the system's zone files. Without a zone (the
  // default) the local time and date are set as they are, and the zone has no rules.
  void SetZoneTime(std::string_view zone, int year, int month, int day, int hour, int minute,
                   int second, int hundredths = 0);

  void PushKey(uint8_t code);                       // an ordinary key
  void PushExtended(uint8_t scan);                  // 0, then the scan code
  void PushText(std::string_view cp437);            // one ordinary key per byte
  void PushKeys(std::initializer_list<int> codes);  // raw codes; an extended key as 0, scan
  std::size_t KeysLeft() const { return Keys.size(); }

  double PollStep = 0;                    // seconds the clock advances at each KeyWaiting
  unsigned MaxIdlePolls = 10000;          // empty polls in a row before ScriptEnd
  std::function<void(FakeHost&)> OnPoll;  // called at every KeyWaiting, before answering
  KeyboardUser* User = nullptr;           // told first, when set

  // What the screen showed before the program, put into the PC by ReadScreenBeneath, when set.
  std::function<void(EmulatedPc&)> Beneath;

  bool MouseDriver = false;
  uint16_t MouseButtonCount = 2;
  uint16_t MousePressed = 0;

  std::vector<std::string> Args;
  std::string ExecutablePath;       // what OwnPath answers
  std::string ImagePath;            // what OwnImagePath answers; the ExecutablePath when empty
  FileSystem* FileLayer = nullptr;  // the files used; the real ones when null

  // --- what the program did ---
  std::string Console;          // console output, code page 437
  std::vector<unsigned> Tones;  // frequency of every Sound
  unsigned SoundOffCount = 0;
  unsigned DelayMs = 0;  // total delay asked for
  unsigned KeyPolls = 0;
  std::vector<double> QuietHints;  // every ScreenQuietFor
  unsigned BeneathReads = 0;       // every ReadScreenBeneath
  int ExitCode = -1;

  // --- the host ---
  TimeOfDay GetTime() override;
  Date GetDate() override {
    LastRead = Daylight;
    return Today;
  }
  // As a real host: the answer for the last GetTime or GetDate, not for the clock as it is now.
  ZoneDaylight DaylightSaving() override { return LastRead; }
  int64_t SteadyHundredths() override { return Steady; }
  bool KeyWaiting() override;
  void ScreenQuietFor(double seconds) override {
    if (User) User->Hinted();
    QuietHints.push_back(seconds);
  }
  void ReadScreenBeneath() override {
    ++BeneathReads;
    if (Beneath) Beneath(Pc);
  }
  uint8_t ReadKey() override;
  void Delay(unsigned milliseconds) override;
  void Sound(unsigned hertz) override { Tones.push_back(hertz); }
  void NoSound() override { ++SoundOffCount; }
  void ConsoleWrite(std::string_view text) override { Console.append(text); }
  bool MouseVectorSet() override { return MouseDriver; }
  uint16_t MouseReset() override { return MouseButtonCount; }
  uint16_t MouseButtons() override { return MousePressed; }
  std::string OwnPath() override { return ExecutablePath; }
  std::string OwnImagePath() override { return ImagePath.empty() ? ExecutablePath : ImagePath; }
  FileSystem& Files() override { return FileLayer ? *FileLayer : RealFiles; }
  const std::vector<std::string>& Arguments() override { return Args; }
  [[noreturn]] void Exit(int code) override;

 private:
  long long Clock = 0;  // hundredths since midnight
  int64_t Steady = 0;   // hundredths on the steady clock
  void SetClock(long long hundredths);
  Date Today{1993, 1, 15};
  std::string Zone;             // empty: no zone
  LocalZone ZoneData;           // the zone's files read, as the program reads them at start
  long long UtcHundredths = 0;  // the instant, in a zone
  ZoneYear ZoneRules;
  ZoneDaylight Daylight = ZoneDaylight::NoRules;  // of the instant, in a zone
  ZoneDaylight LastRead = ZoneDaylight::NoRules;  // of the last reading
  void ConvertInZone();                           // sets Clock, Today and Daylight from the instant
  std::deque<uint8_t> Keys;
  unsigned IdlePolls = 0;
  PosixFiles RealFiles;
};

}  // namespace quorvale
