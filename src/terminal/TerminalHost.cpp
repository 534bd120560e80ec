#include "terminal/TerminalHost.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "pc/Cp437.h"
#include "terminal/Codeset.h"
#include "terminal/ColorChoice.h"
#include "terminal/EscapeStrings.h"
#include "terminal/GnuScreen.h"
#include "terminal/KeyBuffer.h"
#include "terminal/KeyDecoder.h"
#include "terminal/LocalClock.h"
#include "terminal/MouseButtonState.h"
#include "terminal/Presenter.h"
#include "terminal/RestRule.h"
#include "terminal/ScreenBeneath.h"
#include "terminal/SmallNotice.h"
#include "terminal/Tty.h"

namespace quorvale {

namespace {

// What the terminal sent, into the keyboard buffer and the mouse buttons.
void Take(const std::vector<KeyEvent>& events, KeyBuffer& keys, MouseButtonState& mouse) {
  for (const KeyEvent& event : events) {
    switch (event.Type) {
      case KeyEvent::Kind::Key: keys.Put(event.Char, event.Scan); break;
      case KeyEvent::Kind::MouseDown: mouse.Press(event.Button); break;
      case KeyEvent::Kind::MouseUp: mouse.Release(event.Button); break;
    }
  }
}

KeyDecoder::Options DecoderOptions(std::vector<std::pair<std::string, uint8_t>> keys,
                                   const std::string& codeset) {
  KeyDecoder::Options options;
  if (!codeset.empty()) {
    options.EightBit = true;
    options.HighBytes = CodesetKeys(codeset);
  }
  options.EscDelayMs = EscDelayOf(std::getenv("ESCDELAY"), options.EscDelayMs);
  options.TerminalKeys = std::move(keys);
  return options;
}

}  // namespace

struct TerminalHost::Session {
  Session(std::unique_ptr<TerminalLine> terminal, std::unique_ptr<HostClock> clock)
      : Terminal(std::move(terminal)), Clock(std::move(clock)) {}
  std::unique_ptr<TerminalLine> Terminal;
  std::unique_ptr<HostClock> Clock;
  ColorLevel Level = ColorLevel::Sixteen;
  // How the glyphs are written: UTF-8, or the 8-bit codeset the locale names (made at take-over).
  const GlyphTable* Glyphs = &Utf8Glyphs();
  std::unique_ptr<GlyphTable> CodesetTable;
  std::string Frame;       // the bytes of a presentation, kept with their room from frame to frame
  bool CanRepeat = false;  // the terminal repeats a glyph (REP)
  bool HoldingFirst = false;
  std::string Prefix;  // sent before the next presentation: the clear before a full one
  KeyDecoder Decoder;
  std::vector<KeyEvent> Events;
  KeyBuffer Keys;
  MouseButtonState Mouse;
  LocalClock Local;

  bool InsideScreen = InsideGnuScreen();  // no mouse reports, no alternate screen
  bool Active = false;                    // the terminal is ours
  bool Failed = false;                    // it cannot be taken over: the run is ending
  bool Finished = false;                  // given back for good
  bool TooSmall = false;                  // the notice is shown instead of the screen
  bool InputFresh = false;                // the input was just read: the mouse state is current
  bool BeneathRead = false;               // the video memory started as what the terminal showed
  bool NoAlternate = false;     // the terminal has no alternate screen to leave at the end
  std::string KeepingGiveBack;  // the give-back without the clear, for the end

  std::string Deferred;  // console text written while the screen was taken over

  // What the rest rule is told of the questions before.
  bool ReadSinceWait = false;  // a key was read since the last wait
  bool FoundNothing = false;   // the last question for a key found none
  timespec QuietUntil{};       // the screen stays as it is until then; zero when not known
  bool QuietUntilKey = false;  // ... or until a key comes

  // The screens last (what the terminal shows, read at every presentation; the take-over's,
  // read once), so that the small members a tick uses lie together above them.
  PresenterState Presented;  // what the terminal shows
  // The screen as it was when the terminal was taken over, not presented by a question that
  // only looks: the start's first question comes before anything is drawn, and the blank
  // screen it would send is sent over by the first frame at once.
  ScreenImage AtTakeOver;
};

TerminalHost::TerminalHost(int argc, char** argv)
    : TerminalHost(argc, argv, std::make_unique<Tty>(), std::make_unique<SystemClock>()) {}

[[gnu::cold]] TerminalHost::TerminalHost(int argc, char** argv,
                                         std::unique_ptr<TerminalLine> terminal,
                                         std::unique_ptr<HostClock> clock)
    : TheSession(std::make_unique<Session>(std::move(terminal), std::move(clock))) {
  for (int i = 1; i < argc; ++i) Args.emplace_back(argv[i]);
  SelfPath = LinkedFilePath(RunningImage);  // once: a save may rename a new file over it
  // The zone is read once, as the program starts.
  TheSession->Local = LocalClock(LocalZone::FromEnvironment(RealFiles));
  TheSession->Events.reserve(512);
}

[[gnu::cold]] TerminalHost::~TerminalHost() {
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
    s.Terminal->Print(ConsoleStream::Out, ConsoleUtf8(s.Deferred));
    s.Deferred.clear();
  }
}

void TerminalHost::NeedTerminal() {
  if (TheSession->Active || TheSession->Finished) return;
  TakeOverTerminal();
}

[[gnu::cold]] void TerminalHost::TakeOverTerminal() {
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
    s.Terminal->Print(ConsoleStream::Error, "quorvale: " + VisibleUtf8(missing) + "\n");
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
    s.Prefix += SmallNoticeBytes(columns, rows);
    s.Terminal->Write(s.Prefix);
    s.Prefix.clear();
  }
}

[[gnu::hot]] bool TerminalHost::PresentScreen() {
  Session& s = *TheSession;
  if (!s.Active || s.TooSmall || !s.Terminal->TakenOver()) return false;
  // The common case of a waiting program: nothing changed, checked without building a frame,
  // and only in the rows written since the last frame went out (or was found not needed).
  const EmulatedPc& pc = Pc;
  const uint32_t rows = pc.RowsWritten();
  if (s.Presented.Valid && ImageShows(s.Presented.LastSent, pc, rows)) {
    Pc.ClearRowsWritten();
    return false;
  }
  // A terminal that has not yet taken the last frame gets none behind it: the frame after it
  // brings everything that changed since, so that it never reads a queue of stale screens.
  if (!s.Terminal->Drained()) return false;
  // The clear after a resize or a continue goes with the cells it prepares, in the same write.
  s.Frame.assign(s.Prefix);
  const std::size_t prefix = s.Prefix.size();
  s.Prefix.clear();
  Present(s.Presented, pc, rows, s.Level, s.Frame, *s.Glyphs);
  if (s.Frame.empty()) {
    Pc.ClearRowsWritten();
    return false;
  }
  if (!s.Terminal->Send(s.Frame)) {
    // The terminal is not reading: this frame is dropped, and the next one brings everything
    // since the last that went out (its rows stay written).
    Withdraw(s.Presented);
    s.Prefix.assign(s.Frame, 0, prefix);
    return false;
  }
  Pc.ClearRowsWritten();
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
  Take(s.Events, s.Keys, s.Mouse);
  s.InputFresh = true;
}

[[gnu::cold]] void TerminalHost::LetMouseSettle() {
  Session& s = *TheSession;
  HostClock& clock = *s.Clock;
  // A button still down: its release is on its way (or the user still holds it).
  const uint64_t start = clock.MonotonicMs();
  for (uint64_t now = start; s.Mouse.AnyHeld() && now - start < ReleaseWaitMs;
       now = clock.MonotonicMs()) {
    timespec wait = FromMs(start + ReleaseWaitMs - now);
    TtyEvents events = s.Terminal->Wait(&wait);
    s.Events.clear();
    if (events.HungUp || (events.Input && !ReadAll(s.Events))) return;
    Take(s.Events, s.Keys, s.Mouse);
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
  KeyQuestion question;
  question.QuietUntil = s.QuietUntil;
  question.UntilKey = s.QuietUntilKey;
  s.QuietUntil = timespec{};
  s.QuietUntilKey = false;
  if (!s.Keys.Empty()) {
    s.FoundNothing = false;
    return true;
  }
  // The screen the take-over found is not sent by a question that only looks; one that may
  // rest shows it.
  const bool holding = question.QuietUntil.tv_sec == 0 && !s.FoundNothing && HoldingFirstFrame();
  question.FrameSent = !holding && PresentScreen();
  question.ReadSinceWait = s.ReadSinceWait;
  question.FoundNothing = s.FoundNothing;
  question.WallNow = s.Clock->WallNow();
  question.MonotonicMs = s.Clock->MonotonicMs();
  question.EscPending = s.Decoder.HasDeadline();
  question.EscDueMs = question.EscPending ? s.Decoder.Deadline() : 0;
  s.ReadSinceWait = false;
  const Rest rest = RestRule(question);
  switch (rest.Kind) {
    case RestKind::Look:
    case RestKind::ForInput: PumpInput(rest.Timed ? &rest.Timeout : nullptr); break;
    case RestKind::NextHundredth:
    case RestKind::Deadline: PumpInput(&rest.Timeout, &rest.WallDeadline); break;
  }
  s.FoundNothing = s.Keys.Empty();
  if (s.FoundNothing) s.HoldingFirst = false;  // a loop that asks again has it presented
  return !s.Keys.Empty();
}

[[gnu::hot]] void TerminalHost::ScreenQuietFor(double seconds) {
  Session& s = *TheSession;
  if (seconds >= UntilAKey) {
    s.QuietUntilKey = true;
    return;
  }
  s.QuietUntilKey = false;
  s.QuietUntil = QuietMoment(s.Local.LastReading(), seconds);
}

uint8_t TerminalHost::ReadKey() {
  NeedTerminal();
  Session& s = *TheSession;
  // A key typed ahead is read without a wait: nothing to show for it yet.
  if (s.Keys.Empty() || !HoldingFirstFrame()) PresentScreen();
  while (s.Keys.Empty()) {
    if (s.Decoder.HasDeadline()) {
      uint64_t nowMs = s.Clock->MonotonicMs(), due = s.Decoder.Deadline();
      timespec wait = FromMs(due > nowMs ? due - nowMs : 0);
      PumpInput(&wait);
    } else {
      PumpInput(nullptr);
    }
    PresentScreen();
  }
  uint8_t key = s.Keys.NextByte();
  s.Mouse.KeyRead();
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
    s.Clock->SleepUntilMs(end);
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
  TerminalLine& line = *TheSession->Terminal;
  if (TheSession->Active)
    line.Write("\a");
  else if (line.IsTerminal(ConsoleStream::Out))
    line.Print(ConsoleStream::Out, "\a");
  else if (line.IsTerminal(ConsoleStream::Error))
    line.Print(ConsoleStream::Error, "\a");
}

void TerminalHost::NoSound() {}

// Typed text is UTF-8 already: shown as typed, with control characters as glyphs.
void TerminalHost::ConsoleWriteTyped(std::string_view typed) {
  if (TheSession->Active)
    Host::ConsoleWriteTyped(typed);
  else
    TheSession->Terminal->Print(ConsoleStream::Out, VisibleUtf8(typed));
}

void TerminalHost::ConsoleWrite(std::string_view text) {
  if (TheSession->Active)
    TheSession->Deferred.append(text);
  else
    TheSession->Terminal->Print(ConsoleStream::Out, ConsoleUtf8(text));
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
  return s.Mouse.Ask();
}

[[gnu::hot]] TimeOfDay TerminalHost::GetTime() {
  Session& s = *TheSession;
  const tm& local = s.Local.At(s.Clock->WallNow());
  TimeOfDay time;
  time.Hour = static_cast<uint8_t>(local.tm_hour);
  time.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second is shown as the last second of its minute.
  time.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time.Hundredths = static_cast<uint8_t>(s.Local.LastReading().tv_nsec / 10'000'000L);
  return time;
}

int64_t TerminalHost::SteadyHundredths() {
  return static_cast<int64_t>(TheSession->Clock->MonotonicMs() / 10);
}

Date TerminalHost::GetDate() {
  Session& s = *TheSession;
  const tm& local = s.Local.At(s.Clock->WallNow());
  Date date;
  date.Year = static_cast<uint16_t>(local.tm_year + 1900);
  date.Month = static_cast<uint8_t>(local.tm_mon + 1);
  date.Day = static_cast<uint8_t>(local.tm_mday);
  return date;
}

ZoneDaylight TerminalHost::DaylightSaving() {
  Session& s = *TheSession;
  if (!s.Local.Read()) s.Local.At(s.Clock->WallNow());  // nothing read yet: the answer is for now
  return s.Local.DaylightSaving();
}

std::string TerminalHost::OwnPath() { return SelfPath; }

void TerminalHost::Exit(int code) { throw ProgramExit{code}; }

}  // namespace quorvale
