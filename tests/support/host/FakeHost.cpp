/*
 * Simulates time and keyboard for a program under test. A wall clock and a steady clock count
 * hundredths of a second; polls and delays can move both, so no test really waits. Once a zone is
 * named, advancing moves a UTC instant, and ConvertInZone derives time of day, date and daylight
 * state from it. The end of the key script and the program's exit are thrown as exceptions, which
 * unwind out of the program.
 */
#include "FakeHost.h"

#include <stdlib.h>
#include <time.h>

#include <cmath>

namespace quorvale {

namespace {
constexpr long long HundredthsPerDay = 8640000;
}  // namespace

FakeHost::FakeHost() = default;

void FakeHost::SetClock(long long hundredths) {
  // Setting an earlier time means that time on the next day for the steady clock. From 23:59:50 to
  // 00:00:10 the remainder is -8638000; adding a day gives 2000, so it moves on 20 seconds.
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
  long long step = std::llround(seconds * 100);
  if (step > 0) Steady += step;  // it never runs back
  StepClock(seconds);
}

void FakeHost::SetZoneTime(std::string_view zone, int year, int month, int day, int hour,
                           int minute, int second, int hundredths) {
  const long long instant =
      UtcSeconds(year - 1900, month - 1, day, hour, minute, second) * 100 + hundredths;
  // The first call only establishes the instant; later calls move the steady clock by the
  // difference, and only forwards.
  if (!Zone.empty() && instant > UtcHundredths) Steady += instant - UtcHundredths;
  if (Zone != zone) {
    // The rules are cached by year alone, so a new zone in the same year would otherwise keep the
    // old zone's rules.
    ZoneRules = ZoneYear{};
    Zone = zone;
    ZoneSource source;
    source.Tz = Zone.c_str();
    source.TzDir = getenv("TZDIR");
    ZoneData = LocalZone::Load(RealFiles, source);
  }
  UtcHundredths = instant;
  ConvertInZone();
}

void FakeHost::ConvertInZone() {
  tm local{};
  ZoneData.Convert(UtcHundredths / 100, local);
  Clock = ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 100 + UtcHundredths % 100;
  Today = Date{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
               static_cast<uint8_t>(local.tm_mday)};
  // Examined again only when the local year changes, not at each clock step.
  if (ZoneRules.Year != local.tm_year) ZoneRules = ExamineZoneYear(ZoneData, local.tm_year);
  Daylight = DaylightOf(local, ZoneRules);
}

void FakeHost::StepClock(double seconds) {
  if (!Zone.empty()) {
    UtcHundredths += std::llround(seconds * 100);
    ConvertInZone();
    return;
  }
  Clock = (Clock + std::llround(seconds * 100)) % HundredthsPerDay;
  // The remainder keeps its sign in C++: one second back from midnight gives -100, which becomes
  // 8639900, or 23:59:59.
  if (Clock < 0) Clock += HundredthsPerDay;
}

TimeOfDay FakeHost::GetTime() {
  // Kept with the reading, so DaylightSaving still answers for this moment if the clock moves on
  // before it is asked.
  LastRead = Daylight;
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
  // User and OnPoll run before the queue is examined, so a key pushed by OnPoll is found by this
  // same poll.
  if (User) User->Polled();
  ++KeyPolls;
  if (OnPoll) OnPoll(*this);
  if (PollStep != 0) Advance(PollStep);
  if (!Keys.empty()) {
    IdlePolls = 0;
    return true;
  }
  // Stops a program that would wait forever: with the limit at 10000, the 10001st empty poll in a
  // row throws. A waiting key or a ReadKey that gets one restarts the count.
  if (++IdlePolls > MaxIdlePolls) throw ScriptEnd{};
  return false;
}

uint8_t FakeHost::ReadKey() {
  if (User) User->Reading();
  if (Keys.empty()) throw ScriptEnd{};
  IdlePolls = 0;
  uint8_t k = Keys.front();
  Keys.pop_front();
  return k;
}

void FakeHost::Delay(unsigned milliseconds) {
  if (User) User->Delaying();
  DelayMs += milliseconds;
  Advance(milliseconds / 1000.0);
}

void FakeHost::Exit(int code) {
  ExitCode = code;
  throw ProgramExit{code};
}

}  // namespace quorvale
