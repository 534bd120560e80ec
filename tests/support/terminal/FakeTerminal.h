// A fake terminal and a settable clock for the terminal host: input bytes scripted with the
// times they arrive, resize, continue and hang-up events, steps of the wall clock, the output
// recorded (the screen's, and the standard streams' outside it), and the clock moved by the
// waits and sleeps alone. A wait with nothing more to come ends the case (ScriptEnd).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/TerminalLine.h"

namespace quorvale::fake {

struct ScriptEnd {};

class FakeClock : public HostClock {
 public:
  timespec WallNow() override {
    long long ns = WallStartNs + NowNs;
    return timespec{static_cast<time_t>(ns / 1'000'000'000LL),
                    static_cast<long>(ns % 1'000'000'000LL)};
  }
  uint64_t MonotonicMs() override { return static_cast<uint64_t>(NowNs / 1'000'000); }
  void SleepUntilMs(uint64_t monotonicMs) override {
    Sleeps.push_back(monotonicMs);
    NowNs = std::max(NowNs, static_cast<long long>(monotonicMs) * 1'000'000);
  }
  std::vector<uint64_t> Sleeps;  // the moment each sleep was until, in ms
  long long NowNs = 0;           // since the start of the case
  long long WallStartNs = 1'700'000'000LL * 1'000'000'000LL;  // the wall clock at the start
};

class FakeTerminal : public TerminalLine {
 public:
  explicit FakeTerminal(FakeClock& clock) : Clock(clock) {
    Caps.Known = true;
    Caps.CanAddress = true;
    Caps.Colors = 256;
    Caps.KeypadOn = "\x1b[?1h\x1b=";
    Caps.KeypadOff = "\x1b[?1l\x1b>";
  }

  // The script: bytes the terminal sends, arriving at a time (ms from the start). A mouse
  // report is sent at sentMs only while reporting is on, and arrives at arrivesMs.
  void Input(double atMs, std::string bytes) {
    Add({Ns(atMs), Ns(atMs), Kind::Bytes, std::move(bytes)});
  }
  void Mouse(double sentMs, std::string bytes, double arrivesMs = -1) {
    Add({Ns(sentMs), Ns(arrivesMs < 0 ? sentMs : arrivesMs), Kind::Mouse, std::move(bytes)});
  }
  void Resize(double atMs, int columns, int rows) {
    Add({Ns(atMs), Ns(atMs), Kind::Resize, {}, columns, rows});
  }
  // Stopped by the terminal's suspend key (given back by the stop handler) and continued.
  void Continue(double atMs) { Add({Ns(atMs), Ns(atMs), Kind::Continue, {}}); }
  void HangUp(double atMs) { Add({Ns(atMs), Ns(atMs), Kind::HangUp, {}}); }
  // The wall clock set forward (or back, negative) by byMs. It wakes no wait by itself, as a
  // timer that is not cancelled by the step: the worst case for the host.
  void StepWall(double atMs, double byMs) {
    Add({Ns(atMs), Ns(atMs), Kind::Step, {}, 0, 0, Ns(byMs)});
  }

  // What the terminal was told.
  std::string Output;
  std::vector<long long> Waits;      // each wait's timeout in ns, -1 for none
  std::vector<long long> Deadlines;  // each wait's wall-clock deadline in ns, -1 for none
  // Input that was left unread at the give-back (dropped by the drain), and what arrived after
  // it: the shell's.
  std::string Drained;
  std::string Shell;
  // What went to standard output and standard error outside the screen, and whether they are
  // terminals.
  std::string PrintedOut, PrintedError;
  bool OutIsTerminal = true, ErrorIsTerminal = true;
  int GiveBacks = 0;
  long long GiveBackNs = -1;  // when the terminal was last given back

  int Columns = 80, Rows = 25;
  int Refusing = 0;
  TerminalCaps Caps;
  std::optional<BeneathScreen> Beneath;  // what the terminal tells it shows, if it can
  int BeneathReads = 0;
  const char* NotTerminal = nullptr;

  // TerminalLine
  const char* NotATerminal() const override { return NotTerminal; }
  TerminalCaps Describe(const char*) const override { return Caps; }
  bool TakeOver(std::string_view takeOver, std::string_view giveBack) override {
    TakeOverBytes = takeOver;
    GiveBackBytes = giveBack;
    Taken = true;
    Write(TakeOverBytes);
    return true;
  }
  void TakeOverAgain() override {
    if (!Stopped) return;
    Stopped = false;
    Taken = true;
    Write(TakeOverBytes);
  }
  void GiveBack() override {
    if (!Taken) return;
    Write(GiveBackBytes);
    Taken = false;
    ++GiveBacks;
    GiveBackNs = Clock.NowNs;
    Drained += Unread;
    Unread.clear();
    // Everything still to come goes to the shell, mouse reports only if they were sent.
    for (const Event& e : Script)
      if (e.Type == Kind::Bytes || (e.Type == Kind::Mouse && ReportSent(e))) Shell += e.Bytes;
    Script.clear();
  }
  void ReplaceGiveBack(std::string_view giveBack) override { GiveBackBytes = giveBack; }
  std::optional<BeneathScreen> ReadBeneath() override {
    ++BeneathReads;
    return Beneath;
  }
  bool TakenOver() const override { return Taken; }
  void Write(std::string_view bytes) override {
    Output += bytes;
    // Switched on and off as the terminal sees it, at once.
    std::size_t on = bytes.rfind("\x1b[?1000h"), off = bytes.rfind("\x1b[?1000l");
    if (off != std::string_view::npos && (on == std::string_view::npos || off > on))
      MouseOffNs = Clock.NowNs;
    else if (on != std::string_view::npos)
      MouseOffNs = -1;
  }
  // A presentation while Refusing is above zero is taken none of (as by a terminal that does
  // not read), and counts it down.
  bool Send(std::string_view bytes) override {
    if (Refusing > 0) {
      --Refusing;
      return false;
    }
    Write(bytes);
    return true;
  }
  std::pair<int, int> Size() const override { return {Columns, Rows}; }
  TtyEvents Wait(const timespec* timeout) override {
    return WaitFor(timeout ? timeout->tv_sec * 1'000'000'000LL + timeout->tv_nsec : -1, -1);
  }
  TtyEvents WaitUntil(const timespec& wallDeadline, const timespec& timeout) override {
    return WaitFor(timeout.tv_sec * 1'000'000'000LL + timeout.tv_nsec,
                   wallDeadline.tv_sec * 1'000'000'000LL + wallDeadline.tv_nsec);
  }
  bool IsTerminal(ConsoleStream stream) const override {
    return stream == ConsoleStream::Out ? OutIsTerminal : ErrorIsTerminal;
  }
  void Print(ConsoleStream stream, std::string_view bytes) override {
    (stream == ConsoleStream::Out ? PrintedOut : PrintedError) += bytes;
  }
  ssize_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, Unread.size());
    Unread.copy(buffer, n);
    Unread.erase(0, n);
    return static_cast<ssize_t>(n);
  }

  std::string TakeOverBytes, GiveBackBytes;

 private:
  enum class Kind { Bytes, Mouse, Resize, Continue, HangUp, Step };
  struct Event {
    long long SentNs, ArrivesNs;
    Kind Type;
    std::string Bytes;
    int Columns = 0, Rows = 0;
    long long StepNs = 0;
  };

  // Ends at the timeout (monotonic, from now), when the wall clock reaches the deadline (steps
  // included), or when something arrives.
  TtyEvents WaitFor(long long limit, long long deadline) {
    Waits.push_back(limit);
    Deadlines.push_back(deadline);
    if (Waits.size() > 1'000'000) throw std::runtime_error("the host never stops waiting");
    TtyEvents events;
    if (!Unread.empty()) {
      events.Input = true;
      return events;
    }
    if (ApplyDue(events)) return events;
    const long long start = Clock.NowNs;
    for (;;) {
      long long end = limit < 0 ? -1 : start + limit;
      if (deadline >= 0) {
        long long wall = Clock.WallStartNs + Clock.NowNs;
        long long byWall = Clock.NowNs + std::max(0LL, deadline - wall);
        if (end < 0 || byWall < end) end = byWall;
      }
      if (Script.empty() && end < 0) throw ScriptEnd{};
      if (Script.empty() || (end >= 0 && Script.front().ArrivesNs > end)) {
        Clock.NowNs = std::max(Clock.NowNs, end);
        return events;
      }
      Clock.NowNs = std::max(Clock.NowNs, Script.front().ArrivesNs);
      bool onlySteps = true;
      ApplyDue(events, &onlySteps);
      if (!onlySteps) return events;
      // Only the wall clock moved: the deadline is measured on it again.
    }
  }
  static long long Ns(double ms) { return static_cast<long long>(ms * 1'000'000.0); }
  void Add(Event e) {
    auto at = std::upper_bound(Script.begin(), Script.end(), e.ArrivesNs,
                               [](long long t, const Event& x) { return t < x.ArrivesNs; });
    Script.insert(at, std::move(e));
  }
  bool ReportSent(const Event& e) const { return MouseOffNs < 0 || e.SentNs < MouseOffNs; }

  // Everything that has arrived by now; true when it brought something. onlySteps: whether
  // every event applied was a step of the wall clock.
  bool ApplyDue(TtyEvents& events, bool* onlySteps = nullptr) {
    bool any = false;
    while (!Script.empty() && Script.front().ArrivesNs <= Clock.NowNs) {
      Event e = std::move(Script.front());
      Script.pop_front();
      if (onlySteps && e.Type != Kind::Step) *onlySteps = false;
      switch (e.Type) {
        case Kind::Step: Clock.WallStartNs += e.StepNs; break;
        case Kind::Mouse:
          if (!ReportSent(e)) break;
          [[fallthrough]];
        case Kind::Bytes:
          Unread += e.Bytes;
          events.Input = any = true;
          break;
        case Kind::Resize:
          Columns = e.Columns;
          Rows = e.Rows;
          events.Resized = any = true;
          break;
        case Kind::Continue:
          if (Taken) {
            Write(GiveBackBytes);  // what the stop handler sent
            Taken = false;
            Stopped = true;
          }
          events.Continued = any = true;
          break;
        case Kind::HangUp: events.HungUp = any = true; break;
      }
    }
    return any;
  }

  FakeClock& Clock;
  std::deque<Event> Script;
  std::string Unread;
  bool Taken = false, Stopped = false;
  long long MouseOffNs = -1;
};

}  // namespace quorvale::fake
