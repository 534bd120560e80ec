#include "terminal/KeyDecoder.h"

#include <array>
#include <cstdlib>

#include "pc/Cp437.h"
#include "pc/PcKeys.h"

namespace quorvale {

namespace {

// Where the decoder stands.
enum DecoderState : int {
  Ground,               // between keys
  Escape,               // after ESC
  Csi,                  // after ESC [: parameter and intermediate bytes until the final byte
  CsiBracket,           // after ESC [ [: the console's F1-F5, one letter follows
  X10Mouse,             // after ESC [ M: three raw bytes follow
  Ss3,                  // after ESC O
  ControlString,        // OSC, DCS, SOS, PM, APC: skipped up to BEL or ST
  ControlStringEscape,  // an ESC inside such a string: ST if a backslash follows
  Utf8,                 // inside a multi-byte character
};

void AddChar(std::vector<KeyEvent>& out, uint8_t c) {
  out.push_back({KeyEvent::Kind::Key, c, 0, 0});
}

void AddExtended(std::vector<KeyEvent>& out, uint8_t scan) {
  if (scan != 0) out.push_back({KeyEvent::Kind::Key, 0, scan, 0});
}

// The key of `CSI n ~` (VT220 style numbering).
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return ScanHome;
    case 2: return ScanInsert;
    case 3: return ScanDelete;
    case 4:
    case 8: return ScanEnd;
    case 5: return ScanPageUp;
    case 6: return ScanPageDown;
    case 11: return ScanF1;
    case 12: return ScanF2;
    case 13: return ScanF3;
    case 14: return ScanF4;
    case 15: return ScanF5;
    case 17: return ScanF6;
    case 18: return ScanF7;
    case 19: return ScanF8;
    case 20: return ScanF9;
    case 21: return ScanF10;
    case 23: return ScanF11;
    case 24: return ScanF12;
    default: return 0;  // paste markers 200/201 and everything else
  }
}

// The key of a final letter shared by the CSI and SS3 forms.
uint8_t LetterKey(char final) {
  switch (final) {
    case 'A': return ScanUp;
    case 'B': return ScanDown;
    case 'C': return ScanRight;
    case 'D': return ScanLeft;
    case 'H': return ScanHome;
    case 'F': return ScanEnd;
    case 'P': return ScanF1;
    case 'Q': return ScanF2;
    case 'R': return ScanF3;
    case 'S': return ScanF4;
    default: return 0;
  }
}

// The character of a keypad key in application mode (`ESC O j` .. `ESC O y`, `ESC O M`).
uint8_t KeypadChar(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<uint8_t>('0' + (final - 'p'));
  switch (final) {
    case 'M': return 13;
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return 0;
  }
}

constexpr int MaxParams = 8;
constexpr int MaxParamValue = 100000;

struct CsiParams {
  char Marker = 0;  // a private marker: < = > ?
  int Count = 0;
  std::array<int, MaxParams> Values{};  // -1 for an omitted parameter
};

// Splits the bytes between CSI and the final byte; false for anything but plain numbers
// separated by semicolons (sub-parameters, intermediates, too many parameters).
bool ParseParams(std::string_view body, CsiParams& params) {
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
    params.Marker = body[0];
    body.remove_prefix(1);
  }
  if (body.empty()) return true;
  int value = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      value = value < 0 ? 0 : value;
      value = value * 10 + (c - '0');
      if (value > MaxParamValue) value = MaxParamValue;
    } else if (c == ';') {
      if (params.Count == MaxParams) return false;
      params.Values[static_cast<std::size_t>(params.Count++)] = value;
      value = -1;
    } else {
      return false;
    }
  }
  if (params.Count == MaxParams) return false;
  params.Values[static_cast<std::size_t>(params.Count++)] = value;
  return true;
}

}  // namespace

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}

KeyDecoder::KeyDecoder(Options options) : Opts(std::move(options)) {
  // Only escape sequences can be told apart from typed text.
  std::erase_if(Opts.TerminalKeys, [](const auto& key) {
    return key.first.size() < 2 || key.first[0] != '\x1b' || key.second == 0;
  });
}

bool KeyDecoder::HasDeadline() const { return State != Ground; }

uint64_t KeyDecoder::Deadline() const { return PendingSince + Opts.EscDelayMs; }

void KeyDecoder::Feed(std::string_view bytes, uint64_t nowMs, std::vector<KeyEvent>& out) {
  // What stalled before these bytes came does not continue with them.
  if (HasDeadline() && nowMs >= Deadline()) Expire(out);
  for (char c : bytes) Step(static_cast<uint8_t>(c), out);
  if (!bytes.empty() && State != Ground) PendingSince = nowMs;
}

void KeyDecoder::Tick(uint64_t nowMs, std::vector<KeyEvent>& out) {
  if (HasDeadline() && nowMs >= Deadline()) Expire(out);
}

void KeyDecoder::Expire(std::vector<KeyEvent>& out) {
  // A lone ESC is the Esc key; any other unfinished sequence is dropped whole.
  if (State == Escape) AddChar(out, 27);
  Reset();
}

void KeyDecoder::Reset() {
  State = Ground;
  Pending.clear();
  Overflow = false;
  Utf8Left = 0;
}

void KeyDecoder::Restart(uint8_t byte, std::vector<KeyEvent>& out) {
  // A byte that cannot continue the sequence begins something new.
  Reset();
  Step(byte, out);
}

void KeyDecoder::Append(uint8_t byte) {
  if (Pending.size() < MaxPending)
    Pending += static_cast<char>(byte);
  else
    Overflow = true;  // the rest of the sequence is still skipped, not typed
}

void KeyDecoder::BeginEscape() {
  State = Escape;
  Pending.assign(1, '\x1b');
}

void KeyDecoder::BeginUtf8(int left, char32_t code, char32_t min) {
  State = Utf8;
  Utf8Left = left;
  Utf8Code = code;
  Utf8Min = min;
}

bool KeyDecoder::BeginControl(uint8_t c1) {
  // The 8-bit forms of ESC [, ESC O and the string introducers; what follows them is read as
  // after their 7-bit forms, so that it is never typed.
  // clang-format off
  switch (c1) {
    case 0x9B: State = Csi; Pending = "\x1b["; return true;
    case 0x8F: State = Ss3; Pending = "\x1bO"; return true;
    case 0x90: case 0x98: case 0x9D: case 0x9E: case 0x9F:
      State = ControlString;
      Pending.clear();
      return true;
    default: return false;
  }
  // clang-format on
}

bool KeyDecoder::MatchTerminalKey(std::vector<KeyEvent>& out) const {
  for (const auto& [text, scan] : Opts.TerminalKeys) {
    if (text == Pending) {
      AddExtended(out, scan);
      return true;
    }
  }
  return false;
}

void KeyDecoder::Step(uint8_t byte, std::vector<KeyEvent>& out) {
  switch (State) {
    case Ground: return GroundStep(byte, out);
    case Utf8: return Utf8Step(byte, out);
    case Escape: return EscapeStep(byte, out);
    case Csi: return CsiStep(byte, out);
    case CsiBracket: return CsiBracketStep(byte, out);
    case X10Mouse: return X10MouseStep(byte, out);
    case Ss3: return Ss3Step(byte, out);
    case ControlString: return ControlStringStep(byte);
    case ControlStringEscape: return ControlStringEscapeStep(byte, out);
    default: return Reset();
  }
}

void KeyDecoder::GroundStep(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == 0x1B) {
    BeginEscape();
  } else if (byte == '\r' || byte == '\n') {
    AddChar(out, 13);
  } else if (byte == 0x7F || byte == 0x08) {
    AddChar(out, 8);
  } else if (byte == 0) {
    // Ctrl-Space: no PC key gives a character 0 on its own.
  } else if (byte < 0x80) {
    AddChar(out, byte);
  } else if (BeginControl(byte)) {
    // An 8-bit control introducer, as terminals send them in 8-bit mode.
  } else if (Opts.EightBit) {
    if (uint8_t code = Opts.HighBytes[byte - 0x80u]; code != 0) AddChar(out, code);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    BeginUtf8(1, byte & 0x1Fu, 0x80);
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    BeginUtf8(2, byte & 0x0Fu, 0x800);
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    BeginUtf8(3, byte & 0x07u, 0x10000);
  }
  // Any other byte cannot begin a character and is dropped.
}

void KeyDecoder::Utf8Step(uint8_t byte, std::vector<KeyEvent>& out) {
  if ((byte & 0xC0) != 0x80) return Restart(byte, out);
  Utf8Code = (Utf8Code << 6) | (byte & 0x3Fu);
  if (--Utf8Left > 0) return;
  State = Ground;
  if (Utf8Code < Utf8Min || Utf8Code > 0x10FFFF || (Utf8Code >= 0xD800 && Utf8Code <= 0xDFFF))
    return;  // overlong, out of range or a surrogate: no character
  // Typed characters only: the glyphs of the control range would act as control keys.
  if (const uint8_t code = Cp437FromUnicode(Utf8Code, 0); code >= 0x80)
    AddChar(out, code);
  else if (Utf8Code >= 0x80 && Utf8Code < 0xA0)
    BeginControl(static_cast<uint8_t>(Utf8Code));  // a control introducer in UTF-8 form
}

void KeyDecoder::EscapeStep(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == '[') {
    State = Csi;
    Append(byte);
  } else if (byte == 'O') {
    State = Ss3;
    Append(byte);
  } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
    State = ControlString;
    Pending.clear();
  } else if (byte == 0x1B) {
    AddChar(out, 27);  // ESC ESC: the first is the Esc key, the second may begin a sequence
  } else {
    Append(byte);
    if (MatchTerminalKey(out)) return Reset();
    Pending.pop_back();
    AddChar(out, 27);  // Alt with a key: Esc, then the key
    Restart(byte, out);
  }
}

void KeyDecoder::CsiStep(uint8_t byte, std::vector<KeyEvent>& out) {
  if (Pending.size() == 2 && byte == '[') {
    State = CsiBracket;
    Append(byte);
  } else if (Pending.size() == 2 && byte == 'M') {
    State = X10Mouse;
    Append(byte);
  } else if (byte == '$' && !Overflow && Pending.size() > 2 &&
             Pending.find_first_not_of("0123456789", 2) == std::string::npos) {
    // rxvt ends a shifted editing key with $ (ESC [ 3 $), elsewhere an intermediate byte.
    Append(byte);
    CsiDone(out);
    Reset();
  } else if (byte >= 0x20 && byte <= 0x3F) {
    Append(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Append(byte);
    CsiDone(out);
    Reset();
  } else {
    Restart(byte, out);
  }
}

void KeyDecoder::CsiBracketStep(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte >= 0x40 && byte <= 0x7E) {
    Append(byte);
    if (!MatchTerminalKey(out) && byte >= 'A' && byte <= 'E')
      AddExtended(out, static_cast<uint8_t>(ScanF1 + (byte - 'A')));
    Reset();
  } else if (byte >= 0x20 && byte <= 0x3F) {
    State = Csi;  // not the console's form: skipped as an unknown sequence
    Append(byte);
  } else {
    Restart(byte, out);
  }
}

void KeyDecoder::X10MouseStep(uint8_t byte, std::vector<KeyEvent>& out) {
  Append(byte);
  if (Pending.size() != 6) return;  // the button byte and two position bytes
  X10Done(out);
  Reset();
}

void KeyDecoder::Ss3Step(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte >= 0x20 && byte <= 0x3F) {
    Append(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    Append(byte);
    Ss3Done(out);
    Reset();
  } else {
    Restart(byte, out);
  }
}

void KeyDecoder::ControlStringStep(uint8_t byte) {
  if (byte == 0x07)
    Reset();
  else if (byte == 0x1B)
    State = ControlStringEscape;
}

void KeyDecoder::ControlStringEscapeStep(uint8_t byte, std::vector<KeyEvent>& out) {
  if (byte == '\\') return Reset();
  // The string ended without its terminator; this ESC begins the next sequence.
  BeginEscape();
  Step(byte, out);
}

void KeyDecoder::CsiDone(std::vector<KeyEvent>& out) {
  if (Overflow || MatchTerminalKey(out)) return;
  char final = Pending.back();
  CsiParams params;
  if (!ParseParams(std::string_view(Pending).substr(2, Pending.size() - 3), params)) return;
  const int first = params.Count > 0 ? params.Values[0] : -1;

  if (params.Marker == '<') {
    // SGR mouse report: button;column;row, M pressed, m released.
    if ((final == 'M' || final == 'm') && params.Count == 3 && first >= 0)
      Mouse(first, final == 'M', out);
    return;
  }
  if (params.Marker != 0) return;  // replies to queries, never keys

  if (final == '~' || final == '^' || final == '@' || final == '$') {
    // A second parameter is the modifier, as are rxvt's ^ @ $ in place of ~: the same key.
    if (params.Count <= 2) AddExtended(out, TildeKey(first));
    return;
  }
  // Editing keys outside keypad-transmit mode, where a terminal sends the screen's own
  // commands: Delete as delete-character (CSI P, which is never a plain F1: that is SS3 P or
  // comes with parameters), Insert as insert mode on (CSI 4 h, shifted CSI 4 l).
  if (params.Count == 0 && final == 'P') return AddExtended(out, ScanDelete);
  if ((final == 'h' || final == 'l') && params.Count == 1 && first == 4)
    return AddExtended(out, ScanInsert);
  // xterm puts a modifier after a first parameter of 1: CSI 1;5A.
  if (params.Count == 0 || (params.Count <= 2 && (first == -1 || first == 1)))
    AddExtended(out, LetterKey(final));
}

void KeyDecoder::Ss3Done(std::vector<KeyEvent>& out) {
  if (Overflow || MatchTerminalKey(out)) return;
  // Parameter bytes between O and the letter are a modifier (ESC O 5P).
  char final = Pending.back();
  if (uint8_t scan = LetterKey(final); scan != 0)
    AddExtended(out, scan);
  else if (uint8_t c = KeypadChar(final); c != 0)
    AddChar(out, c);
}

void KeyDecoder::X10Done(std::vector<KeyEvent>& out) {
  int code = static_cast<uint8_t>(Pending[3]) - 32;
  if (code < 0) return;
  if ((code & 3) == 3) {
    // The old report does not say which button was released: all that are down are.
    if ((code & (32 | 64 | 128)) == 0) Mouse(3, false, out);
    return;
  }
  Mouse(code, true, out);
}

void KeyDecoder::Mouse(int code, bool press, std::vector<KeyEvent>& out) {
  if (code & (32 | 64 | 128)) return;  // motion, wheel and the extra buttons
  int button = code & 3;
  if (button == 3) {
    if (press) return;
    for (uint8_t b = 0; b < 3; ++b) {
      if (ButtonsDown & (1u << b)) out.push_back({KeyEvent::Kind::MouseUp, 0, 0, b});
    }
    ButtonsDown = 0;
    return;
  }
  auto bit = static_cast<uint8_t>(1u << button);
  if (press) {
    ButtonsDown |= bit;
    out.push_back({KeyEvent::Kind::MouseDown, 0, 0, static_cast<uint8_t>(button)});
  } else {
    ButtonsDown &= static_cast<uint8_t>(~bit);
    out.push_back({KeyEvent::Kind::MouseUp, 0, 0, static_cast<uint8_t>(button)});
  }
}

unsigned EscDelayOf(const char* setting, unsigned defaultMs) {
  if (setting == nullptr || *setting == '\0') return defaultMs;
  char* end = nullptr;
  const long ms = std::strtol(setting, &end, 10);
  return *end == '\0' && ms >= 0 && ms <= 10000 ? static_cast<unsigned>(ms) : defaultMs;
}

}  // namespace quorvale
