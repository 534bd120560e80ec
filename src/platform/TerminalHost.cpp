#include "platform/TerminalHost.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/Cp437.h"
#include "platform/KeyDecoder.h"
#include "platform/Presenter.h"
#include "platform/Tty.h"

namespace quorvale {

namespace {

constexpr std::string_view SmallNotice = "Quorvale needs a terminal of at least 80 x 25.";

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
}

timespec FromMs(uint64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
}

void WriteFd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Mouse buttons as the driver reports them: bit 0 left, bit 1 right, bit 2 middle.
uint8_t ButtonBit(uint8_t button) {
  switch (button) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 2;
    default: return 7;
  }
}

KeyDecoder::Options DecoderOptions(std::vector<std::pair<std::string, uint8_t>> keys) {
  KeyDecoder::Options options;
  if (const char* delay = std::getenv("ESCDELAY"); delay && *delay) {
    char* end = nullptr;
    long ms = std::strtol(delay, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) options.EscDelayMs = static_cast<unsigned>(ms);
  }
  options.TerminalKeys = std::move(keys);
  return options;
}

}  // namespace

struct TerminalHost::Terminal {
  Tty Line;
  ColorLevel Level = ColorLevel::Sixteen;
  PresenterState Shown;
  ScreenImage Image;
  KeyDecoder Decoder;
  std::vector<KeyEvent> Events;

  // Typed keys as the PC keyboard buffer holds them: an extended key as 0, then its scan code.
  std::array<uint8_t, 256> Keys{};
  std::size_t KeyHead = 0, KeyCount = 0;

  uint8_t ButtonsHeld = 0;
  uint8_t ButtonsPressed = 0;  // pressed since the last question, so a quick click is not lost

  bool Active = false;    // the terminal is ours
  bool Failed = false;    // it cannot be taken over: the run is ending
  bool Finished = false;  // given back for good
  bool TooSmall = false;  // the notice is shown instead of the screen
  bool ReadSinceWait = false;  // a key was read since the last poll: look again without waiting
  bool InputFresh = false;     // the input was just read: the mouse state is current

  std::string Deferred;  // console text written while the screen was taken over
  std::string Prefix;    // sent before the next presentation: the clear before a full one

  time_t CachedSecond = -1;
  tm CachedLocal{};
  timespec LastReading{};  // when the clock was last read
  timespec QuietUntil{};   // the screen stays as it is until then; zero when not known

  void Queue(uint8_t byte) {
    Keys[(KeyHead + KeyCount) % Keys.size()] = byte;
    ++KeyCount;
  }

  void Take(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
      switch (event.Type) {
        case KeyEvent::Kind::Key:
          // A full buffer drops the key, as the PC's does.
          if (event.Char != 0) {
            if (KeyCount < Keys.size()) Queue(event.Char);
          } else if (KeyCount + 2 <= Keys.size()) {
            Queue(0);
            Queue(event.Scan);
          }
          break;
        case KeyEvent::Kind::MouseDown:
          ButtonsHeld |= ButtonBit(event.Button);
          ButtonsPressed |= ButtonBit(event.Button);
          break;
        case KeyEvent::Kind::MouseUp:
          ButtonsHeld &= static_cast<uint8_t>(~ButtonBit(event.Button));
          break;
      }
    }
  }

  const tm& LocalNow(long& nanos) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    nanos = now.tv_nsec;
    LastReading = now;
    if (now.tv_sec != CachedSecond) {
      CachedSecond = now.tv_sec;
      localtime_r(&now.tv_sec, &CachedLocal);
    }
    return CachedLocal;
  }
};

TerminalHost::TerminalHost(int argc, char** argv) : Term(std::make_unique<Terminal>()) {
  for (int i = 1; i < argc; ++i) Args.emplace_back(argv[i]);
  SelfPath = LinkedFilePath(RunningImage);  // once: a save may rename a new file over it
  tzset();
  Term->Events.reserve(512);
}

TerminalHost::~TerminalHost() {
  try {
    Finish();
  } catch (...) {
    // Nothing may escape a destructor; the tty layer gives the terminal back in any case.
  }
}

void TerminalHost::Finish() {
  Terminal& t = *Term;
  if (t.Finished) return;
  t.Finished = true;
  if (t.Active) {
    PresentScreen();
    t.Line.GiveBack();
    t.Active = false;
  }
  if (!t.Deferred.empty()) {
    WriteFd(STDOUT_FILENO, ConsoleUtf8(t.Deferred));
    t.Deferred.clear();
  }
}

void TerminalHost::OnScreenAccess() {
  if (Term->Active || Term->Finished) return;
  TakeOverTerminal();
}

void TerminalHost::TakeOverTerminal() {
  Terminal& t = *Term;
  if (t.Failed) {
    // Already said; the run is ending. Never throw while the stack unwinds.
    if (std::uncaught_exceptions() > 0) return;
    Exit(1);
  }
  std::string missing;
  const char* term = std::getenv("TERM");
  TerminalCaps caps;
  if (!isatty(STDIN_FILENO)) {
    missing = "standard input is not a terminal";
  } else if (!isatty(STDOUT_FILENO)) {
    missing = "standard output is not a terminal";
  } else if (!term || !*term) {
    missing = "the terminal type is not set (TERM)";
  } else if (std::string_view(term) == "dumb") {
    missing = "the terminal type \"dumb\" cannot show the screen";
  } else if (caps = QueryTerminfo(term, STDOUT_FILENO); !caps.Known) {
    missing = "the terminal type \"" + std::string(term) + "\" is unknown";
  } else if (!caps.CanAddress) {
    missing = "the terminal type \"" + std::string(term) + "\" cannot address the cursor";
  }
  if (missing.empty() && !t.Line.TakeOver())
    missing = std::string("the terminal cannot be set up: ") + std::strerror(errno);
  if (!missing.empty()) {
    t.Failed = true;
    WriteFd(STDERR_FILENO, "quorvale: " + VisibleUtf8(missing) + "\n");
    Exit(1);
  }
  t.Level = ChooseColorLevel(caps.Colors, term);
  t.Decoder = KeyDecoder(DecoderOptions(std::move(caps.Keys)));
  t.Active = true;
  ShowAgain();
}

void TerminalHost::ShowAgain() {
  Terminal& t = *Term;
  auto [columns, rows] = t.Line.Size();
  // A terminal that does not tell its size is taken to be large enough.
  t.TooSmall = (columns > 0 && columns < TermColumns) || (rows > 0 && rows < TermRows);
  t.Shown = PresenterState{};
  t.Prefix = ClearSequence;
  if (t.TooSmall) {
    // Nothing else is shown until the terminal is large enough again.
    t.Prefix += SmallNotice;
    t.Line.Write(t.Prefix);
    t.Prefix.clear();
  }
}

void TerminalHost::PresentScreen() {
  Terminal& t = *Term;
  if (!t.Active || t.TooSmall || !t.Line.TakenOver()) return;
  // The common case of a waiting program: nothing changed, checked without building a frame.
  const ScreenImage& shown = t.Shown.Shown;
  if (t.Shown.Valid && shown.CursorVisible == CursorVisible() &&
      shown.CursorColumn == CursorColumn() && shown.CursorRow == CursorRow() &&
      std::memcmp(shown.Cells.data(), ScreenCells(), shown.Cells.size()) == 0)
    return;
  std::memcpy(t.Image.Cells.data(), ScreenCells(), t.Image.Cells.size());
  t.Image.CursorVisible = CursorVisible();
  t.Image.CursorColumn = CursorColumn();
  t.Image.CursorRow = CursorRow();
  // The clear after a resize or a continue goes with the cells it prepares, in the same write.
  std::string bytes = std::move(t.Prefix);
  t.Prefix.clear();
  bytes += Present(t.Shown, t.Image, t.Level);
  if (!bytes.empty()) t.Line.Write(bytes);
}

void TerminalHost::PumpInput(const timespec* timeout) {
  Terminal& t = *Term;
  TtyEvents events = t.Line.Wait(timeout);
  if (events.Continued) t.Line.TakeOverAgain();
  if (events.Continued || events.Resized) ShowAgain();
  t.Events.clear();
  if (events.Input) {
    char bytes[256];
    ssize_t n = t.Line.Read(bytes, sizeof bytes);
    if (n > 0) {
      t.Decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), MonotonicMs(), t.Events);
    } else if (n == 0) {
      events.HungUp = true;  // readable, yet nothing: the terminal is gone
    }
  }
  if (events.HungUp) Exit(128 + SIGHUP);
  if (t.Decoder.HasDeadline() && MonotonicMs() >= t.Decoder.Deadline())
    t.Decoder.Tick(MonotonicMs(), t.Events);
  t.Take(t.Events);
  t.InputFresh = true;
}

bool TerminalHost::KeyWaiting() {
  OnScreenAccess();
  Terminal& t = *Term;
  if (t.KeyCount > 0) return true;
  PresentScreen();
  timespec wait{0, 0};
  if (!t.ReadSinceWait) {
    // Nothing waiting: the program is idle until the next hundredth of the clock begins, a
    // key comes or a lone Esc is due.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    wait = t.QuietUntil.tv_sec != 0 ? QuietWait(now, t.QuietUntil) : ToNextHundredth(now);
    t.QuietUntil = timespec{};
    if (t.Decoder.HasDeadline()) {
      uint64_t nowMs = MonotonicMs(), due = t.Decoder.Deadline();
      uint64_t left = due > nowMs ? due - nowMs : 0;
      uint64_t waitNs = static_cast<uint64_t>(wait.tv_sec) * 1'000'000'000u +
                        static_cast<uint64_t>(wait.tv_nsec);
      if (left * 1'000'000u < waitNs) wait = FromMs(left);
    }
  }
  t.ReadSinceWait = false;
  PumpInput(&wait);
  return t.KeyCount > 0;
}

void TerminalHost::ScreenQuietFor(double seconds) {
  Terminal& t = *Term;
  // Counted from the start of the hundredth the program saw at its last clock reading.
  const timespec from = t.LastReading;
  long long hundredths = seconds <= 0 ? 0 : static_cast<long long>(seconds * 100 + 0.5);
  long long ns = (from.tv_nsec / 10'000'000L + hundredths) * 10'000'000LL;
  t.QuietUntil.tv_sec = from.tv_sec + static_cast<time_t>(ns / 1'000'000'000LL);
  t.QuietUntil.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
}

uint8_t TerminalHost::ReadKey() {
  OnScreenAccess();
  Terminal& t = *Term;
  PresentScreen();
  while (t.KeyCount == 0) {
    if (t.Decoder.HasDeadline()) {
      uint64_t nowMs = MonotonicMs(), due = t.Decoder.Deadline();
      timespec wait = FromMs(due > nowMs ? due - nowMs : 0);
      PumpInput(&wait);
    } else {
      PumpInput(nullptr);
    }
    PresentScreen();
  }
  uint8_t key = t.Keys[t.KeyHead];
  t.KeyHead = (t.KeyHead + 1) % t.Keys.size();
  --t.KeyCount;
  t.ReadSinceWait = true;
  return key;
}

void TerminalHost::Delay(unsigned milliseconds) {
  Terminal& t = *Term;
  uint64_t end = MonotonicMs() + milliseconds;
  if (!t.Active) {
    timespec until = FromMs(end);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    return;
  }
  // Keys typed meanwhile are kept, as the PC's keyboard buffer keeps them.
  for (;;) {
    PresentScreen();
    uint64_t nowMs = MonotonicMs();
    if (nowMs >= end) break;
    uint64_t until = end;
    if (t.Decoder.HasDeadline() && t.Decoder.Deadline() < until)
      until = std::max(t.Decoder.Deadline(), nowMs);
    timespec wait = FromMs(until - nowMs);
    PumpInput(&wait);
  }
}

void TerminalHost::Sound(unsigned /*hertz*/) {
  // The terminal's bell stands for the speaker; it cannot hold a tone.
  if (Term->Active) {
    Term->Line.Write("\a");
  } else if (isatty(STDOUT_FILENO)) {
    WriteFd(STDOUT_FILENO, "\a");
  } else if (isatty(STDERR_FILENO)) {
    WriteFd(STDERR_FILENO, "\a");
  }
}

void TerminalHost::NoSound() {}

// Typed text is UTF-8 already: shown as typed, with control characters as glyphs.
void TerminalHost::ConsoleWriteTyped(std::string_view typed) {
  if (Term->Active)
    Platform::ConsoleWriteTyped(typed);
  else
    WriteFd(STDOUT_FILENO, VisibleUtf8(typed));
}

void TerminalHost::ConsoleWrite(std::string_view text) {
  if (Term->Active)
    Term->Deferred.append(text);
  else
    WriteFd(STDOUT_FILENO, ConsoleUtf8(text));
}

// Mouse reports are switched on with the screen, so a driver is always there.
bool TerminalHost::MouseVectorSet() { return true; }

uint16_t TerminalHost::MouseReset() { return 3; }

uint16_t TerminalHost::MouseButtons() {
  Terminal& t = *Term;
  if (!t.Active) return 0;
  if (!t.InputFresh) {
    timespec none{0, 0};
    PumpInput(&none);
  }
  t.InputFresh = false;
  uint16_t buttons = t.ButtonsHeld | t.ButtonsPressed;
  t.ButtonsPressed = 0;
  return buttons;
}

TimeOfDay TerminalHost::GetTime() {
  long nanos = 0;
  const tm& local = Term->LocalNow(nanos);
  TimeOfDay time;
  time.Hour = static_cast<uint8_t>(local.tm_hour);
  time.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second is shown as the last second of its minute.
  time.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.Hundredths = static_cast<uint8_t>(nanos / 10'000'000L);
  return time;
}

int64_t TerminalHost::SteadyHundredths() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10'000'000L;
}

Date TerminalHost::GetDate() {
  long nanos = 0;
  const tm& local = Term->LocalNow(nanos);
  Date date;
  date.Year = static_cast<uint16_t>(local.tm_year + 1900);
  date.Month = static_cast<uint8_t>(local.tm_mon + 1);
  date.Day = static_cast<uint8_t>(local.tm_mday);
  return date;
}

std::string TerminalHost::OwnPath() { return SelfPath; }

void TerminalHost::Exit(int code) { throw ProgramExit{code}; }

}  // namespace quorvale
