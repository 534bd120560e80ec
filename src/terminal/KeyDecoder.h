// The key decoder: bytes from the terminal and the time they arrived -> PC keys and mouse
// buttons. A pure state machine, tested as tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvale {

struct KeyEvent {
  enum class Kind : uint8_t { Key, MouseDown, MouseUp };
  Kind Type = Kind::Key;
  uint8_t Char = 0;    // an ordinary key's code (code page 437); 0 for an extended key
  uint8_t Scan = 0;    // an extended key's scan code
  uint8_t Button = 0;  // mouse: 0 left, 1 middle, 2 right

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  struct Options {
    unsigned EscDelayMs = 25;
    // The terminal's own key strings (from terminfo) and the scan code each stands for.
    std::vector<std::pair<std::string, uint8_t>> TerminalKeys;
    // The terminal's codeset is an 8-bit one, not UTF-8: a byte 80h-FFh is a character of its
    // own, delivered as HighBytes[byte - 80h] (0: none), unless it begins a C1 control.
    bool EightBit = false;
    std::array<uint8_t, 128> HighBytes{};
  };

  KeyDecoder();
  explicit KeyDecoder(Options options);

  // Bytes that arrived at nowMs; completed events are appended to out.
  void Feed(std::string_view bytes, uint64_t nowMs, std::vector<KeyEvent>& out);
  // Time passed without input: a lone Esc is delivered once its delay is over.
  void Tick(uint64_t nowMs, std::vector<KeyEvent>& out);
  // When an incomplete sequence is waiting: the time at which Tick must be called.
  bool HasDeadline() const;
  uint64_t Deadline() const;
  // The bytes held for an unfinished sequence (bounded by MaxPending).
  std::size_t PendingBytes() const { return Pending.size(); }

  static constexpr std::size_t MaxPending = 256;

 private:
  // One byte, handed to the step of the state the decoder stands in.
  void Step(uint8_t byte, std::vector<KeyEvent>& out);
  void GroundStep(uint8_t byte, std::vector<KeyEvent>& out);
  void Utf8Step(uint8_t byte, std::vector<KeyEvent>& out);
  void EscapeStep(uint8_t byte, std::vector<KeyEvent>& out);
  void CsiStep(uint8_t byte, std::vector<KeyEvent>& out);
  void CsiBracketStep(uint8_t byte, std::vector<KeyEvent>& out);
  void X10MouseStep(uint8_t byte, std::vector<KeyEvent>& out);
  void Ss3Step(uint8_t byte, std::vector<KeyEvent>& out);
  void ControlStringStep(uint8_t byte);
  void ControlStringEscapeStep(uint8_t byte, std::vector<KeyEvent>& out);

  void Expire(std::vector<KeyEvent>& out);
  void Reset();
  void Restart(uint8_t byte, std::vector<KeyEvent>& out);
  void Append(uint8_t byte);
  void BeginEscape();
  void BeginUtf8(int left, char32_t code, char32_t min);
  bool BeginControl(uint8_t c1);
  bool MatchTerminalKey(std::vector<KeyEvent>& out) const;
  void CsiDone(std::vector<KeyEvent>& out);
  void Ss3Done(std::vector<KeyEvent>& out);
  void X10Done(std::vector<KeyEvent>& out);
  void Mouse(int code, bool press, std::vector<KeyEvent>& out);

  Options Opts;
  std::string Pending;  // bytes of an unfinished sequence
  uint64_t PendingSince = 0;
  int State = 0;          // where the decoder stands in a sequence (see KeyDecoder.cpp)
  bool Overflow = false;  // the sequence outgrew MaxPending: its rest is skipped
  int Utf8Left = 0;       // continuation bytes still expected
  char32_t Utf8Code = 0;
  char32_t Utf8Min = 0;     // the smallest code point of this length (no overlong forms)
  uint8_t ButtonsDown = 0;  // mouse buttons pressed and not yet released, bit per button
};

// The lone Esc's delay an ESCDELAY setting asks for, in ms (0 to 10000); otherwise the default.
unsigned EscDelayOf(const char* setting, unsigned defaultMs);

}  // namespace quorvale
