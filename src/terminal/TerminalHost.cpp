#include "terminal/TerminalHost.h"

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

#include "host/Zone.h"
#include "pc/Cp437.h"
#include "terminal/Codeset.h"
#include "terminal/KeyDecoder.h"
#include "terminal/Presenter.h"
#include "terminal/ScreenBeneath.h"
#include "terminal/Tty.h"

namespace quorvale {

namespace {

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

KeyDecoder::Options DecoderOptions(std::vector<std::pair<std::string, uint8_t>> keys,
                                   const std::string& codeset) {
  KeyDecoder::Options options;
  if (!codeset.empty()) {
    options.EightBit = true;
    options.HighBytes = CodesetKeys(codeset);
  }
  if (const char* delay = std::getenv("ESCDELAY"); delay && *delay) {
    char* end = nullptr;
    long ms = std::strtol(delay, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) options.EscDelayMs = static_cast<unsigned>(ms);
  }
  options.TerminalKeys = std::move(keys);
  return options;
}

// The notice in its forms, longest first; "80 x 25." is one word, so it is never cut.
constexpr std::string_view NoticeForms[][8] = {
    {"Quorvale", "needs", "a", "terminal", "of", "at", "least", "80 x 25."},
    {"Quorvale", "needs", "at", "least", "80 x 25."},
    {"Needs", "at", "least", "80 x 25."},
    {"Needs", "80 x 25."},
    {"80 x 25."},
    {"80 x 25"},
    {"80x25"},
};

// Wraps the words into lines of at most columns; empty when a word is longer.
std::vector<std::string> Wrap(const std::string_view (&words)[8], std::size_t columns) {
  std::vector<std::string> lines;
  for (std::string_view word : words) {
    if (word.empty()) break;
    if (word.size() > columns) return {};
    if (!lines.empty() && lines.back().size() + 1 + word.size() <= columns) {
      lines.back() += ' ';
      lines.back() += word;
    } else {
      lines.emplace_back(word);
    }
  }
  return lines;
}

long long Nanos(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace

std::vector<std::string> SmallNoticeLines(int columns, int rows) {
  // A terminal that does not tell its size (0) gets the sentence as it is.
  std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : SIZE_MAX;
  std::size_t height = rows > 0 ? static_cast<std::size_t>(rows) : SIZE_MAX;
  for (const auto& form : NoticeForms) {
    std::vector<std::string> lines = Wrap(form, width);
    if (!lines.empty() && lines.size() <= height) return lines;
  }
  return {};  // narrower than "80x25": nothing is better than a cut number
}

[[gnu::hot]] IdleWaitLimit IdleWait(const IdleWaitInputs& in) {
  IdleWaitLimit limit;
  if (in.UntilKey) {
    // Nothing on the wall clock matters, so it is not looked at; only a lone Esc is due.
    limit.OnWallClock = false;
    limit.Timed = in.EscPending;
    if (in.EscPending)
      limit.Timeout = FromMs(in.EscDueMs > in.MonotonicMs ? in.EscDueMs - in.MonotonicMs : 0);
    return limit;
  }
  limit.Timeout = in.QuietUntil.tv_sec != 0 ? QuietWait(in.WallNow, in.QuietUntil)
                                            : ToNextHundredth(in.WallNow);
  long long deadline = Nanos(in.WallNow) + Nanos(limit.Timeout);
  limit.WallDeadline = timespec{static_cast<time_t>(deadline / 1'000'000'000LL),
                                static_cast<long>(deadline % 1'000'000'000LL)};
  if (in.EscPending) {
    uint64_t left = in.EscDueMs > in.MonotonicMs ? in.EscDueMs - in.MonotonicMs : 0;
    if (static_cast<long long>(left) * 1'000'000LL < Nanos(limit.Timeout))
      limit.Timeout = FromMs(left);
  }
  return limit;
}

struct TerminalHost::Session {
  Session(std::unique_ptr<TerminalLine> terminal, std::unique_ptr<HostClock> clock)
      : Terminal(std::move(terminal)), Clock(std::move(clock)) {}
  std::unique_ptr<TerminalLine> Terminal;
  std::unique_ptr<HostClock> Clock;
  ColorLevel Level = ColorLevel::Sixteen;
  // How the glyphs are written: UTF-8, or the 8-bit codeset the locale names (made at take-over).
  const GlyphTable* Glyphs = &Utf8Glyphs();
  std::unique_ptr<GlyphTable> CodesetTable;
  PresenterState Presented;  // what the terminal shows
  ScreenImage Image;
  std::string Frame;       // the bytes of a presentation, kept with their room from frame to frame
  bool CanRepeat = false;  // the terminal repeats a glyph (REP)
  // The screen as it was when the terminal was taken over, not presented by a question that
  // only looks: the start's first question comes before anything is drawn, and the blank
  // screen it would send is sent over by the first frame at once.
  ScreenImage AtTakeOver;
  bool HoldingFirst = false;
  KeyDecoder Decoder;
  std::vector<KeyEvent> Events;

  // Typed keys as the PC keyboard buffer holds them: an extended key is one key, read as 0
  // and then its scan code.
  struct BufferedKey {
    uint8_t Char = 0, Scan = 0;
  };
  std::array<BufferedKey, KeyBufferKeys> Keys{};
  std::size_t KeyHead = 0, KeyCount = 0;
  bool ScanNext = false;  // the first key's 0 was read: its scan code comes next

  uint8_t ButtonsHeld = 0;
  // Pressed since the board last asked (or a key was read), so that a quick click made while
  // the board rests is not lost.
  uint8_t ButtonsPressed = 0;

  bool InsideScreen = InsideGnuScreen();  // no mouse reports, no alternate screen
  bool Active = false;                    // the terminal is ours
  bool Failed = false;                    // it cannot be taken over: the run is ending
  bool Finished = false;                  // given back for good
  bool TooSmall = false;                  // the notice is shown instead of the screen
  bool ReadSinceWait = false;   // a key was read since the last poll: look again without waiting
  bool FoundNothing = false;    // the last question for a key found none
  bool InputFresh = false;      // the input was just read: the mouse state is current
  bool BeneathRead = false;     // the video memory started as what the terminal showed
  bool NoAlternate = false;     // the terminal has no alternate screen to leave at the end
  std::string KeepingGiveBack;  // the give-back without the clear, for the end

  std::string Deferred;  // console text written while the screen was taken over
  std::string Prefix;    // sent before the next presentation: the clear before a full one

  time_t CachedSecond = -1;
  tm CachedLocal{};
  ZoneYear CachedZone;         // the zone's rules in the year of CachedLocal, looked at once a year
  timespec LastReading{};      // when the clock was last read
  timespec QuietUntil{};       // the screen stays as it is until then; zero when not known
  bool QuietUntilKey = false;  // ... or until a key comes

  uint8_t NextKeyByte() {
    const BufferedKey& key = Keys[KeyHead];
    if (key.Char == 0 && !ScanNext) {
      ScanNext = true;
      return 0;
    }
    ScanNext = false;
    KeyHead = (KeyHead + 1) % Keys.size();
    --KeyCount;
    return key.Char != 0 ? key.Char : key.Scan;
  }

  void Take(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
      switch (event.Type) {
        case KeyEvent::Kind::Key:
          // A full buffer drops the key, as the PC's does.
          if (KeyCount < Keys.size()) {
            Keys[(KeyHead + KeyCount) % Keys.size()] = {event.Char, event.Scan};
            ++KeyCount;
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

  [[gnu::hot]] const tm& LocalNow(long& nanos) {
    timespec now = Clock->WallNow();
    nanos = now.tv_nsec;
    LastReading = now;
    if (now.tv_sec != CachedSecond) {
      // The zone's offset changes only where a minute begins, of the local clock (a zone's
      // transitions, a leap second's 60th second) or of the system's: inside both minutes of the
      // last conversion only the seconds move on, and the conversion is left out.
      const time_t ahead = now.tv_sec - CachedSecond;
      const bool sameMinute = CachedSecond >= 0 && ahead > 0 && ahead < 60 &&
                              CachedLocal.tm_sec + ahead <= 59 &&
                              now.tv_sec / 60 == CachedSecond / 60;
      if (sameMinute)
        CachedLocal.tm_sec += static_cast<int>(ahead);
      else
        localtime_r(&now.tv_sec, &CachedLocal);
      CachedSecond = now.tv_sec;
    }
    return CachedLocal;
  }
};

TerminalHost::TerminalHost(int argc, char** argv)
    : TerminalHost(argc, argv, std::make_unique<Tty>(), std::make_unique<SystemClock>()) {}

TerminalHost::TerminalHost(int argc, char** argv, std::unique_ptr<TerminalLine> terminal,
                           std::unique_ptr<HostClock> clock)
    : TheSession(std::make_unique<Session>(std::move(terminal), std::move(clock))) {
  for (int i = 1; i < argc; ++i) Args.emplace_back(argv[i]);
  SelfPath = LinkedFilePath(RunningImage);  // once: a save may rename a new file over it
  tzset();
  TheSession->Events.reserve(512);
}

TerminalHost::~TerminalHost() {
  try {
    Finish();
  } catch (...) {
    // Nothing may escape a destructor; the tty layer gives the terminal back in any case.
  }
}

void TerminalHost::Finish() {
  Session& s = *TheSession;
  if (s.Finished) return;
  s.Finished = true;
  if (s.Active) {
    // The last screen is not presented: leaving the alternate screen, or the clear where there
    // is none, would hide it at once. Where there is none and the screen beneath was read, the
    // board window has given those cells back: they are presented and stay, not cleared.
    if (s.Terminal->TakenOver() && !s.InsideScreen) LetMouseSettle();
    if (s.Terminal->TakenOver() && s.NoAlternate && s.BeneathRead && !s.TooSmall) {
      PresentScreen();
      if (s.Presented.Valid && ImageShows(s.Presented.LastSent, Pc))
        s.Terminal->ReplaceGiveBack(s.KeepingGiveBack);
    }
    s.Terminal->GiveBack();
    s.Active = false;
  }
  if (!s.Deferred.empty()) {
    WriteFd(STDOUT_FILENO, ConsoleUtf8(s.Deferred));
    s.Deferred.clear();
  }
}

void TerminalHost::NeedTerminal() {
  if (TheSession->Active || TheSession->Finished) return;
  TakeOverTerminal();
}

void TerminalHost::TakeOverTerminal() {
  Session& s = *TheSession;
  if (s.Failed) {
    // Already said; the run is ending. Never throw while the stack unwinds.
    if (std::uncaught_exceptions() > 0) return;
    Exit(1);
  }
  std::string missing;
  const char* term = std::getenv("TERM");
  TerminalCaps caps;
  if (const char* notTerminal = s.Terminal->NotATerminal()) {
    missing = notTerminal;
  } else if (!term || !*term) {
    missing = "the terminal type is not set (TERM)";
  } else if (std::string_view(term) == "dumb") {
    missing = "the terminal type \"dumb\" cannot show the screen";
  } else if (caps = s.Terminal->Describe(term); !caps.Known) {
    missing = "the terminal type \"" + std::string(term) + "\" is unknown";
  } else if (!caps.CanAddress) {
    missing = "the terminal type \"" + std::string(term) + "\" cannot address the cursor";
  }
  // Without an alternate screen (GNU screen's default among them) the give-back clears.
  const bool noAlternate = !caps.AlternateScreen || s.InsideScreen;
  std::string codeset;
  std::string takeOver, giveBack;
  if (missing.empty()) {
    takeOver = TakeOverString(caps.KeypadOn, !s.InsideScreen);
    giveBack = GiveBackString(caps.KeypadOff, noAlternate);
    s.KeepingGiveBack = GiveBackString(caps.KeypadOff, false);
    codeset = CodesetOfLocale("");
    if (!codeset.empty()) {
      s.CodesetTable = std::make_unique<GlyphTable>(
          CodesetGlyphs(codeset, {caps.AlternateChars, caps.AlternateOn, caps.AlternateOff}));
      s.Glyphs = s.CodesetTable.get();
      // Lines in the alternate set: enabled once, and every give-back leaves it.
      if (s.Glyphs->AlternateOn.Size != 0) {
        if (SevenBitString(caps.AlternateEnable)) takeOver += caps.AlternateEnable;
        giveBack.insert(0, s.Glyphs->AlternateOff.View());
        s.KeepingGiveBack.insert(0, s.Glyphs->AlternateOff.View());
      }
    }
    if (!s.Terminal->TakeOver(takeOver, giveBack))
      missing = std::string("the terminal cannot be set up: ") + std::strerror(errno);
  }
  if (!missing.empty()) {
    s.Failed = true;
    WriteFd(STDERR_FILENO, "quorvale: " + VisibleUtf8(missing) + "\n");
    Exit(1);
  }
  s.NoAlternate = noAlternate;
  s.Level = ChooseColorLevel(caps.Colors, caps.DirectColor, ColorEnvironmentNow());
  s.Decoder = KeyDecoder(DecoderOptions(std::move(caps.Keys), codeset));
  s.CanRepeat = caps.CanRepeat;
  s.Frame.reserve(2 * ScreenBytes * 4);  // a full frame of glyphs and colours, most of the time
  s.Active = true;
  TakeImage(Pc, s.AtTakeOver);
  s.HoldingFirst = true;
  ShowAgain();
}

[[gnu::hot]] bool TerminalHost::HoldingFirstFrame() {
  Session& s = *TheSession;
  if (s.HoldingFirst && !ImageShows(s.AtTakeOver, Pc)) s.HoldingFirst = false;
  return s.HoldingFirst;
}

void TerminalHost::ShowAgain() {
  Session& s = *TheSession;
  auto [columns, rows] = s.Terminal->Size();
  // A terminal that does not tell its size is taken to be large enough.
  s.TooSmall = (columns > 0 && columns < ScreenWidth) || (rows > 0 && rows < ScreenHeight);
  s.Presented = PresenterState{};
  s.Presented.CanRepeat = s.CanRepeat;
  s.Prefix = ClearSequence;
  if (s.TooSmall) {
    // Nothing else is shown until the terminal is large enough again.
    std::vector<std::string> lines = SmallNoticeLines(columns, rows);
    for (std::size_t i = 0; i < lines.size(); ++i)
      s.Prefix += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
    s.Terminal->Write(s.Prefix);
    s.Prefix.clear();
  }
}

[[gnu::hot]] bool TerminalHost::PresentScreen() {
  Session& s = *TheSession;
  if (!s.Active || s.TooSmall || !s.Terminal->TakenOver()) return false;
  // The common case of a waiting program: nothing changed, checked without building a frame.
  const EmulatedPc& pc = Pc;
  if (s.Presented.Valid && ImageShows(s.Presented.LastSent, pc)) return false;
  // A terminal that has not yet taken the last frame gets none behind it: the frame after it
  // brings everything that changed since, so that it never reads a queue of stale screens.
  if (!s.Terminal->Drained()) return false;
  TakeImage(pc, s.Image);
  // The clear after a resize or a continue goes with the cells it prepares, in the same write.
  s.Frame.assign(s.Prefix);
  s.Prefix.clear();
  Present(s.Presented, s.Image, s.Level, s.Frame, *s.Glyphs);
  if (s.Frame.empty()) return false;
  s.Terminal->Send(s.Frame);
  s.HoldingFirst = false;
  return true;
}

bool TerminalHost::ReadAll(std::vector<KeyEvent>& out) {
  Session& s = *TheSession;
  // All of it, as the PC's keyboard takes every key when it comes: what does not fit in the
  // buffer is dropped now, not read later as if typed later.
  char bytes[256];
  for (bool first = true;; first = false) {
    ssize_t n = s.Terminal->Read(bytes, sizeof bytes);
    if (n == 0 && first) return false;  // readable, yet nothing: the terminal is gone
    if (n <= 0) return true;
    s.Decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), s.Clock->MonotonicMs(),
                   out);
    if (static_cast<std::size_t>(n) < sizeof bytes) return true;
  }
}

[[gnu::hot]] void TerminalHost::PumpInput(const timespec* timeout, const timespec* wallDeadline) {
  Session& s = *TheSession;
  TtyEvents events =
      wallDeadline ? s.Terminal->WaitUntil(*wallDeadline, *timeout) : s.Terminal->Wait(timeout);
  if (events.Continued) s.Terminal->TakeOverAgain();
  if (events.Continued || events.Resized) ShowAgain();
  s.Events.clear();
  if (events.Input && !ReadAll(s.Events)) events.HungUp = true;
  if (events.HungUp) Exit(128 + SIGHUP);
  uint64_t nowMs = s.Clock->MonotonicMs();
  if (s.Decoder.HasDeadline() && nowMs >= s.Decoder.Deadline()) s.Decoder.Tick(nowMs, s.Events);
  s.Take(s.Events);
  s.InputFresh = true;
}

void TerminalHost::LetMouseSettle() {
  Session& s = *TheSession;
  HostClock& clock = *s.Clock;
  // A button still down: its release is on its way (or the user still holds it).
  const uint64_t start = clock.MonotonicMs();
  for (uint64_t now = start; s.ButtonsHeld != 0 && now - start < ReleaseWaitMs;
       now = clock.MonotonicMs()) {
    timespec wait = FromMs(start + ReleaseWaitMs - now);
    TtyEvents events = s.Terminal->Wait(&wait);
    s.Events.clear();
    if (events.HungUp || (events.Input && !ReadAll(s.Events))) return;
    s.Take(s.Events);
  }
  s.Terminal->Write(MouseOffSequence);
  // Reports sent before the terminal saw that are dropped: input until a short quiet.
  const uint64_t begin = clock.MonotonicMs();
  for (uint64_t now = begin, last = begin;
       now - last < MouseQuietMs && now - begin < MouseQuietMaxMs; now = clock.MonotonicMs()) {
    timespec wait = FromMs(std::min(last + MouseQuietMs, begin + MouseQuietMaxMs) - now);
    TtyEvents events = s.Terminal->Wait(&wait);
    if (events.HungUp) return;
    if (events.Input) {
      char bytes[256];
      ssize_t n;
      while ((n = s.Terminal->Read(bytes, sizeof bytes)) == static_cast<ssize_t>(sizeof bytes)) {
      }
      if (n == 0) return;
      last = clock.MonotonicMs();
    }
  }
}

[[gnu::hot]] bool TerminalHost::KeyWaiting() {
  NeedTerminal();
  Session& s = *TheSession;
  // What the program said of the screen holds for this question only, whether it rests or not:
  // a later one (say, a discard of keys after a menu redrew) must not rest on it.
  const timespec quietUntil = s.QuietUntil;
  const bool untilKey = s.QuietUntilKey;
  s.QuietUntil = timespec{};
  s.QuietUntilKey = false;
  if (s.KeyCount > 0) {
    s.FoundNothing = false;
    return true;
  }
  // The screen the take-over found is not sent by a question that only looks; one that may
  // rest shows it.
  const bool holding = quietUntil.tv_sec == 0 && !s.FoundNothing && HoldingFirstFrame();
  const bool changed = !holding && PresentScreen();
  // A question rests only when the program said how long the screen stays, or when the one
  // before found nothing too and the screen stayed as it was (a loop that does not say still
  // rests, from its second question on). A single question, as the start's discard of
  // typed-ahead keys or the discard after a menu closed, only looks: the frame it brings is
  // not held back to the next hundredth. Right after a key was read, it looks too.
  const bool rest =
      !s.ReadSinceWait && (untilKey || quietUntil.tv_sec != 0 || (s.FoundNothing && !changed));
  s.ReadSinceWait = false;
  if (rest) {
    // The program is idle until the next hundredth of the clock begins (or the screen
    // changes), a key comes or a lone Esc is due.
    IdleWaitInputs in;
    in.WallNow = s.Clock->WallNow();
    in.QuietUntil = quietUntil;
    in.UntilKey = untilKey;
    in.MonotonicMs = s.Clock->MonotonicMs();
    in.EscPending = s.Decoder.HasDeadline();
    in.EscDueMs = in.EscPending ? s.Decoder.Deadline() : 0;
    IdleWaitLimit limit = IdleWait(in);
    if (!limit.Timed)
      PumpInput(nullptr);
    else if (!limit.OnWallClock)
      PumpInput(&limit.Timeout);
    else
      PumpInput(&limit.Timeout, &limit.WallDeadline);
  } else {
    timespec none{0, 0};
    PumpInput(&none);
  }
  s.FoundNothing = s.KeyCount == 0;
  if (s.FoundNothing) s.HoldingFirst = false;  // a loop that asks again has it presented
  return s.KeyCount > 0;
}

[[gnu::hot]] void TerminalHost::ScreenQuietFor(double seconds) {
  Session& s = *TheSession;
  if (seconds >= UntilAKey) {
    s.QuietUntilKey = true;
    return;
  }
  s.QuietUntilKey = false;
  // Counted from the start of the hundredth the program saw at its last clock reading.
  const timespec from = s.LastReading;
  // Above zero, adding a half rounds to the nearest hundredth (and needs no maths library).
  long long hundredths =
      seconds <= 0
          ? 0
          : static_cast<long long>(seconds * 100 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  long long ns = (from.tv_nsec / 10'000'000L + hundredths) * 10'000'000LL;
  s.QuietUntil.tv_sec = from.tv_sec + static_cast<time_t>(ns / 1'000'000'000LL);
  s.QuietUntil.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
}

uint8_t TerminalHost::ReadKey() {
  NeedTerminal();
  Session& s = *TheSession;
  // A key typed ahead is read without a wait: nothing to show for it yet.
  if (s.KeyCount == 0 || !HoldingFirstFrame()) PresentScreen();
  while (s.KeyCount == 0) {
    if (s.Decoder.HasDeadline()) {
      uint64_t nowMs = s.Clock->MonotonicMs(), due = s.Decoder.Deadline();
      timespec wait = FromMs(due > nowMs ? due - nowMs : 0);
      PumpInput(&wait);
    } else {
      PumpInput(nullptr);
    }
    PresentScreen();
  }
  uint8_t key = s.NextKeyByte();
  // A key read means a key loop has the keyboard: a click it did not look at is not kept for
  // the board (a button still held stays down).
  s.ButtonsPressed = 0;
  s.ReadSinceWait = true;
  return key;
}

void TerminalHost::ReadScreenBeneath() {
  // Only before the take-over: from then on the terminal shows the program's own screen.
  if (TheSession->Active || TheSession->Finished) return;
  const std::optional<BeneathScreen> beneath = TheSession->Terminal->ReadBeneath();
  if (!beneath) return;
  TheSession->BeneathRead = true;
  std::memcpy(Pc.VideoMemory(ColorSegment), beneath->Cells.data(), beneath->Cells.size());
  Pc.GotoXY(static_cast<uint8_t>(beneath->CursorColumn + 1),
            static_cast<uint8_t>(beneath->CursorRow + 1));
}

void TerminalHost::Delay(unsigned milliseconds) {
  Session& s = *TheSession;
  uint64_t end = s.Clock->MonotonicMs() + milliseconds;
  if (!s.Active) {
    timespec until = FromMs(end);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    return;
  }
  // Keys typed meanwhile are kept, as the PC's keyboard buffer keeps them.
  for (;;) {
    PresentScreen();
    uint64_t nowMs = s.Clock->MonotonicMs();
    if (nowMs >= end) break;
    uint64_t until = end;
    if (s.Decoder.HasDeadline() && s.Decoder.Deadline() < until)
      until = std::max(s.Decoder.Deadline(), nowMs);
    timespec wait = FromMs(until - nowMs);
    PumpInput(&wait);
  }
}

void TerminalHost::Sound(unsigned /*hertz*/) {
  // The terminal's bell stands for the speaker; it cannot hold a tone.
  if (TheSession->Active) {
    TheSession->Terminal->Write("\a");
  } else if (isatty(STDOUT_FILENO)) {
    WriteFd(STDOUT_FILENO, "\a");
  } else if (isatty(STDERR_FILENO)) {
    WriteFd(STDERR_FILENO, "\a");
  }
}

void TerminalHost::NoSound() {}

// Typed text is UTF-8 already: shown as typed, with control characters as glyphs.
void TerminalHost::ConsoleWriteTyped(std::string_view typed) {
  if (TheSession->Active)
    Host::ConsoleWriteTyped(typed);
  else
    WriteFd(STDOUT_FILENO, VisibleUtf8(typed));
}

void TerminalHost::ConsoleWrite(std::string_view text) {
  if (TheSession->Active)
    TheSession->Deferred.append(text);
  else
    WriteFd(STDOUT_FILENO, ConsoleUtf8(text));
}

// Mouse reports are switched on with the screen, so a driver is there, except inside GNU
// screen, where they stay off.
bool TerminalHost::MouseVectorSet() { return !TheSession->InsideScreen; }

uint16_t TerminalHost::MouseReset() { return 3; }

uint16_t TerminalHost::MouseButtons() {
  Session& s = *TheSession;
  if (!s.Active) return 0;
  if (!s.InputFresh) {
    timespec none{0, 0};
    PumpInput(&none);
  }
  s.InputFresh = false;
  uint16_t buttons = s.ButtonsHeld | s.ButtonsPressed;
  s.ButtonsPressed = 0;
  return buttons;
}

[[gnu::hot]] TimeOfDay TerminalHost::GetTime() {
  long nanos = 0;
  const tm& local = TheSession->LocalNow(nanos);
  TimeOfDay time;
  time.Hour = static_cast<uint8_t>(local.tm_hour);
  time.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second is shown as the last second of its minute.
  time.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.Hundredths = static_cast<uint8_t>(nanos / 10'000'000L);
  return time;
}

int64_t TerminalHost::SteadyHundredths() {
  return static_cast<int64_t>(TheSession->Clock->MonotonicMs() / 10);
}

Date TerminalHost::GetDate() {
  long nanos = 0;
  const tm& local = TheSession->LocalNow(nanos);
  Date date;
  date.Year = static_cast<uint16_t>(local.tm_year + 1900);
  date.Month = static_cast<uint8_t>(local.tm_mon + 1);
  date.Day = static_cast<uint8_t>(local.tm_mday);
  return date;
}

ZoneDaylight TerminalHost::DaylightSaving() {
  Session& s = *TheSession;
  long nanos = 0;
  if (s.CachedSecond < 0) s.LocalNow(nanos);  // nothing read yet: the answer is for now
  if (s.CachedZone.Year != s.CachedLocal.tm_year)
    s.CachedZone = ExamineZoneYear(s.CachedLocal.tm_year);
  return DaylightOf(s.CachedLocal, s.CachedZone);
}

std::string TerminalHost::OwnPath() { return SelfPath; }

void TerminalHost::Exit(int code) { throw ProgramExit{code}; }

}  // namespace quorvale
