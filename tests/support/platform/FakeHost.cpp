/*
 * Plays the host for a test, with a settable clock, a scripted keyboard, counters on some calls
 * and a screen that can be read back. Clock is the time of day in hundredths and may wrap or be
 * set back, while Steady is never moved back. Pushed keys are read in order, and a script that
 * runs dry throws ScriptEnd. Exit throws too, so both unwind into the test.
 */
#include "FakeHost.h"

#include <cmath>

namespace quorvale {

namespace {
constexpr long long HundredthsPerDay = 8640000;
}

FakeHost::FakeHost() { ExecutablePath = ""; }

void FakeHost::SetAdapter(Adapter adapter) {
  switch (adapter) {
    case Adapter::Vga:
      Mode = 3; Columns = 80; Equipment = 0x0020; FontRows = 24; RetraceToggles = false;
      break;
    case Adapter::Cga:
      Mode = 3; Columns = 80; Equipment = 0x0020; FontRows = 0; RetraceToggles = true;
      break;
    case Adapter::Mono:
      Mode = 7; Columns = 80; Equipment = 0x0030; FontRows = 0; RetraceToggles = false;
      break;
    case Adapter::Mono40:
      Mode = 7; Columns = 40; Equipment = 0x0030; FontRows = 0; RetraceToggles = false;
      break;
  }
}

void FakeHost::SetClock(long long hundredths) {
  // An earlier time of day is taken as tomorrow's: from 23:00 to 01:00 the difference is -7920000,
  // and adding a day moves Steady on by 720000, two hours.
  long long ahead = (hundredths - Clock) % HundredthsPerDay;
  Steady += ahead < 0 ? ahead + HundredthsPerDay : ahead;
  Clock = hundredths;
}

void FakeHost::SetTime(int hours, int minutes, int seconds, int hundredths) {
  SetClock(((hours * 60LL + minutes) * 60 + seconds) * 100 + hundredths);
}

void FakeHost::SetSeconds(double secondsOfDay) { SetClock(std::llround(secondsOfDay * 100)); }

void FakeHost::SetDate(int year, int month, int day) {
  Today = Date{static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

void FakeHost::Advance(double seconds) {
  // Rounded, not cut off: 0.29 * 100 is slightly below 29 in floating point and would lose a
  // hundredth.
  long long step = std::llround(seconds * 100);
  if (step > 0) Steady += step;  // it never runs back
  StepClock(seconds);
}

// Moves the time of day alone, as when somebody sets the clock; Steady does not notice.
void FakeHost::StepClock(double seconds) {
  Clock = (Clock + std::llround(seconds * 100)) % HundredthsPerDay;
  // The remainder keeps the sign: one second before midnight gives -100, which becomes 8639900, or
  // 23:59:59.
  if (Clock < 0) Clock += HundredthsPerDay;
}

TimeOfDay FakeHost::GetTime() {
  long long t = Clock % HundredthsPerDay;
  TimeOfDay tod;
  tod.Hundredths = static_cast<uint8_t>(t % 100);
  t /= 100;
  tod.Second = static_cast<uint8_t>(t % 60);
  t /= 60;
  tod.Minute = static_cast<uint8_t>(t % 60);
  tod.Hour = static_cast<uint8_t>(t / 60);
  return tod;
}

void FakeHost::PushKey(uint8_t code) { Keys.push_back(code); }

void FakeHost::PushExtended(uint8_t scan) {
  // An extended key takes two reads, a zero and then the scan code.
  Keys.push_back(0);
  Keys.push_back(scan);
}

void FakeHost::PushText(std::string_view cp437) {
  for (char c : cp437) Keys.push_back(static_cast<uint8_t>(c));
}

void FakeHost::PushKeys(std::initializer_list<int> codes) {
  for (int c : codes) Keys.push_back(static_cast<uint8_t>(c));
}

bool FakeHost::KeyWaiting() {
  ++KeyPolls;
  // Runs before the queue is looked at, so a key pushed by the hook answers this same poll.
  if (OnPoll) OnPoll(*this);
  if (PollStep != 0) Advance(PollStep);
  if (!Keys.empty()) {
    IdlePolls = 0;
    return true;
  }
  // MaxIdlePolls empty polls in a row are allowed; one more ends the case, so a program waiting
  // for a key that never comes cannot hang the test.
  if (++IdlePolls > MaxIdlePolls) throw ScriptEnd{};
  return false;
}

uint8_t FakeHost::ReadKey() {
  if (Keys.empty()) throw ScriptEnd{};
  IdlePolls = 0;
  uint8_t k = Keys.front();
  Keys.pop_front();
  return k;
}

void FakeHost::Delay(unsigned milliseconds) {
  DelayMs += milliseconds;
  Advance(milliseconds / 1000.0);
}

uint8_t FakeHost::ReadPort(uint16_t port) {
  ++PortReads;
  return EmulatedPc::ReadPort(port);
}

void FakeHost::DisableInterrupts() {
  ++InterruptDisables;
  EmulatedPc::DisableInterrupts();
}

void FakeHost::Exit(int code) {
  ExitCode = code;
  throw ProgramExit{code};
}

uint8_t FakeHost::CharAt(int x, int y) {
  const uint8_t* mem = VideoMemory(Mode == 7 ? MonoSegment : ColorSegment);
  return mem[((y - 1) * Columns + (x - 1)) * 2];
}

uint8_t FakeHost::AttrAt(int x, int y) {
  const uint8_t* mem = VideoMemory(Mode == 7 ? MonoSegment : ColorSegment);
  return mem[((y - 1) * Columns + (x - 1)) * 2 + 1];
}

std::string FakeHost::TextAt(int x, int y, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(CharAt(x + i, y));
  return s;
}

}  // namespace quorvale
