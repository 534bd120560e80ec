#include "terminal/KeyDecoder.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvale {

void PrintTo(const KeyEvent& e, std::ostream* os) {
  const char* kind = e.Type == KeyEvent::Kind::Key         ? "Key"
                     : e.Type == KeyEvent::Kind::MouseDown ? "MouseDown"
                                                           : "MouseUp";
  *os << kind << "(" << int(e.Char) << "," << int(e.Scan) << "," << int(e.Button) << ")";
}

namespace {

using Events = std::vector<KeyEvent>;

KeyEvent Ch(uint8_t c) { return {KeyEvent::Kind::Key, c, 0, 0}; }
KeyEvent Ext(uint8_t scan) { return {KeyEvent::Kind::Key, 0, scan, 0}; }
KeyEvent Down(uint8_t button) { return {KeyEvent::Kind::MouseDown, 0, 0, button}; }
KeyEvent Up(uint8_t button) { return {KeyEvent::Kind::MouseUp, 0, 0, button}; }

constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
                  F10 = 68, F11 = 133, F12 = 134, KUp = 72, KDown = 80, KLeft = 75, KRight = 77,
                  Home = 71, End = 79, PgUp = 73, PgDn = 81, Ins = 82, Del = 83;
const KeyEvent Esc = Ch(27);

// Feeds the chunks one millisecond apart, then lets time pass.
Events Decode(const std::vector<std::string>& chunks, KeyDecoder decoder = KeyDecoder()) {
  Events out;
  uint64_t now = 1000;
  for (const auto& chunk : chunks) decoder.Feed(chunk, now++, out);
  decoder.Tick(now + 1000, out);
  EXPECT_FALSE(decoder.HasDeadline());
  return out;
}

struct Case {
  std::string Bytes;
  Events Expected;
};

// Each case gives the same keys whole, split at any one position and byte by byte.
void CheckEverySplit(const std::vector<Case>& cases, const KeyDecoder::Options& options = {}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    EXPECT_EQ(Decode({c.Bytes}, KeyDecoder(options)), c.Expected);
    for (std::size_t i = 1; i < c.Bytes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Decode({c.Bytes.substr(0, i), c.Bytes.substr(i)}, KeyDecoder(options)), c.Expected);
    }
    std::vector<std::string> bytes;
    for (char ch : c.Bytes) bytes.emplace_back(1, ch);
    EXPECT_EQ(Decode(bytes, KeyDecoder(options)), c.Expected);
  }
}

TEST(KeyDecoder, OrdinaryKeys) {
  CheckEverySplit({
      {"a", {Ch('a')}},
      {"Zz 9~", {Ch('Z'), Ch('z'), Ch(' '), Ch('9'), Ch('~')}},
      {"\r", {Ch(13)}},
      {"\n", {Ch(13)}},
      {"\x7f", {Ch(8)}},
      {"\b", {Ch(8)}},
      {"\t", {Ch(9)}},
      {"\x03\x1a\x01\x1f", {Ch(3), Ch(26), Ch(1), Ch(31)}},
      {std::string(1, '\0'), {}},
  });
}

TEST(KeyDecoder, ExtendedKeysInEveryCommonForm) {
  // clang-format off
  CheckEverySplit({
      // arrows
      {"\x1b[A", {Ext(KUp)}},       {"\x1b[B", {Ext(KDown)}},
      {"\x1b[C", {Ext(KRight)}},    {"\x1b[D", {Ext(KLeft)}},
      {"\x1bOA", {Ext(KUp)}},       {"\x1bOD", {Ext(KLeft)}},
      {"\x1b[1;5A", {Ext(KUp)}},    {"\x1b[1;2D", {Ext(KLeft)}},
      {"\x1bO5B", {Ext(KDown)}},
      // F1-F4
      {"\x1bOP", {Ext(F1)}},        {"\x1bOQ", {Ext(F2)}},
      {"\x1bOR", {Ext(F3)}},        {"\x1bOS", {Ext(F4)}},
      {"\x1b[11~", {Ext(F1)}},      {"\x1b[12~", {Ext(F2)}},
      {"\x1b[13~", {Ext(F3)}},      {"\x1b[14~", {Ext(F4)}},
      {"\x1b[[A", {Ext(F1)}},       {"\x1b[[B", {Ext(F2)}},
      {"\x1b[[C", {Ext(F3)}},       {"\x1b[[D", {Ext(F4)}},
      {"\x1b[1;5P", {Ext(F1)}},     {"\x1b[1;2S", {Ext(F4)}},
      {"\x1bO5P", {Ext(F1)}},       {"\x1b[11;3~", {Ext(F1)}},
      // F5-F12
      {"\x1b[15~", {Ext(F5)}},      {"\x1b[[E", {Ext(F5)}},
      {"\x1b[17~", {Ext(F6)}},      {"\x1b[18~", {Ext(F7)}},
      {"\x1b[19~", {Ext(F8)}},      {"\x1b[20~", {Ext(F9)}},
      {"\x1b[21~", {Ext(F10)}},     {"\x1b[23~", {Ext(F11)}},
      {"\x1b[24~", {Ext(F12)}},     {"\x1b[21;5~", {Ext(F10)}},
      // the editing block
      {"\x1b[H", {Ext(Home)}},      {"\x1bOH", {Ext(Home)}},
      {"\x1b[1~", {Ext(Home)}},     {"\x1b[7~", {Ext(Home)}},
      {"\x1b[F", {Ext(End)}},       {"\x1bOF", {Ext(End)}},
      {"\x1b[4~", {Ext(End)}},      {"\x1b[8~", {Ext(End)}},
      {"\x1b[2~", {Ext(Ins)}},      {"\x1b[3~", {Ext(Del)}},
      {"\x1b[3;5~", {Ext(Del)}},    {"\x1b[5~", {Ext(PgUp)}},
      {"\x1b[6~", {Ext(PgDn)}},
      // rxvt's modified forms
      {"\x1b[11^", {Ext(F1)}},     {"\x1b[3$", {Ext(Del)}},
      {"\x1b[5@", {Ext(PgUp)}},    {"\x1b[2$x", {Ext(Ins), Ch('x')}},
      // the keypad in application mode
      {"\x1bOM", {Ch(13)}},         {"\x1bOq\x1bOk", {Ch('1'), Ch('+')}},
      // one after another
      {"\x1b[A\x1b[B\x1bOPx", {Ext(KUp), Ext(KDown), Ext(F1), Ch('x')}},
  });
  // clang-format on
}

TEST(KeyDecoder, EscapeAloneAndBeforeKeys) {
  // clang-format off
  CheckEverySplit({
      {"\x1b", {Esc}},
      {"\x1b\x1b", {Esc, Esc}},
      {"\x1b\x1b[A", {Esc, Ext(KUp)}},
      {"\x1bx", {Esc, Ch('x')}},     // Alt+x
      {"\x1b\r", {Esc, Ch(13)}},
      {"a\x1b", {Ch('a'), Esc}},
  });
  // clang-format on
}

TEST(KeyDecoder, LoneEscapeWaitsForItsDelay) {
  KeyDecoder decoder;
  Events out;
  decoder.Feed("\x1b", 100, out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(decoder.HasDeadline());
  EXPECT_EQ(decoder.Deadline(), 125u);
  decoder.Tick(124, out);
  EXPECT_TRUE(out.empty());
  decoder.Tick(125, out);
  EXPECT_EQ(out, Events{Esc});
  EXPECT_FALSE(decoder.HasDeadline());

  KeyDecoder slow(KeyDecoder::Options{100, {}});
  out.clear();
  slow.Feed("\x1b", 0, out);
  slow.Tick(99, out);
  EXPECT_TRUE(out.empty());
  slow.Tick(100, out);
  EXPECT_EQ(out, Events{Esc});
}

TEST(KeyDecoder, TimingDecidesBetweenEscapeAndSequence) {
  struct Timed {
    std::vector<std::pair<std::string, uint64_t>> Chunks;
    Events Expected;
  };
  // clang-format off
  const Timed cases[] = {
      {{{"\x1b", 0}, {"[A", 10}}, {Ext(KUp)}},
      {{{"\x1b", 0}, {"[A", 30}}, {Esc, Ch('['), Ch('A')}},  // typed by hand
      {{{"\x1b[", 0}, {"A", 30}}, {Ch('A')}},                // a stalled sequence is dropped
      {{{"\x1b[1;", 0}, {"5", 20}, {"A", 40}}, {Ext(KUp)}},  // each part renews the delay
      {{{"\x1b]0;", 0}, {"title", 20}, {"\x07x", 40}}, {Ch('x')}},
      {{{"\xc3", 0}, {"\xa4", 30}}, {}},                     // a stalled character is dropped
  };
  // clang-format on
  for (const auto& c : cases) {
    KeyDecoder decoder;
    Events out;
    for (const auto& [bytes, at] : c.Chunks) decoder.Feed(bytes, at, out);
    decoder.Tick(10000, out);
    EXPECT_EQ(out, c.Expected) << testing::PrintToString(c.Chunks);
  }

  // Tick reports the stalled sequence, and what comes later stands on its own.
  KeyDecoder decoder;
  Events out;
  decoder.Feed("\x1b[1", 0, out);
  decoder.Tick(25, out);
  EXPECT_FALSE(decoder.HasDeadline());
  decoder.Feed("~", 26, out);
  EXPECT_EQ(out, Events{Ch('~')});
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // clang-format off
  CheckEverySplit({
      {"\x1b[200~pasted\r\x1b[201~x",
       {Ch('p'), Ch('a'), Ch('s'), Ch('t'), Ch('e'), Ch('d'), Ch(13), Ch('x')}},
      {"\x1b[Ix", {Ch('x')}},                         // focus in
      {"\x1b[Ox", {Ch('x')}},                         // focus out
      {"\x1b[?1;2cx", {Ch('x')}},                     // device attributes
      {"\x1b[>41;351;0cx", {Ch('x')}},
      {"\x1b[?2004;1$yx", {Ch('x')}},                 // mode report
      {"\x1b[25~x", {Ch('x')}},
      {"\x1b[27;5;13~x", {Ch('x')}},                  // modified Enter
      {"\x1b[1:2Ax", {Ch('x')}},
      {"\x1b[2;3Ax", {Ch('x')}},
      {"\x1b[Zx", {Ch('x')}},                         // back tab
      {"\x1b[99uX", {Ch('X')}},
      {"\x1bOZx", {Ch('x')}},
      {"\x1b[[Zx", {Ch('x')}},
      {"\x1b]11;rgb:0000/0000/0000\x07x", {Ch('x')}},
      {"\x1b]0;a title\x1b\\x", {Ch('x')}},
      {"\x1bP1$r0m\x1b\\x", {Ch('x')}},
      {"\x1b_app\x1b\\x", {Ch('x')}},
      {"\x1b]0;t\x1b[A", {Ext(KUp)}},                // unterminated: the ESC begins anew
      {"\x1b[1\x1b[B", {Ext(KDown)}},                // broken off by a new sequence
      {"\x1b[12\r", {Ch(13)}},
  });
  // clang-format on
}

// A terminal in 8-bit mode sends CSI, SS3 and the string introducers as single bytes (or as
// their UTF-8 forms): the sequences are read as in 7 bits, never typed.
TEST(KeyDecoder, EightBitControlIntroducers) {
  // clang-format off
  CheckEverySplit({
      {"\x9b" "A", {Ext(KUp)}},
      {"\x9b" "3~", {Ext(Del)}},
      {"\x8f" "P", {Ext(F1)}},
      {"\xc2\x9b" "B", {Ext(KDown)}},
      {"\xc2\x8f" "S", {Ext(F4)}},
      {"\x9b" "200~ab\x9b" "201~", {Ch('a'), Ch('b')}},
      {"\x9b" "?1;2cx", {Ch('x')}},
      {"\x9d" "0;title\x07x", {Ch('x')}},
      {"\x90" "1$r0m\x1b\\x", {Ch('x')}},
      {"\xc2\x9d" "0;t\x07x", {Ch('x')}},
      {"\x9c" "x", {Ch('x')}},  // a lone string terminator is nothing
  });
  // clang-format on
}

TEST(KeyDecoder, OverlongSequencesStayBounded) {
  KeyDecoder decoder;
  Events out;
  std::string csi = "\x1b[" + std::string(5000, '1');
  for (std::size_t i = 0; i < csi.size(); i += 100) {
    decoder.Feed(csi.substr(i, 100), 0, out);
    EXPECT_LE(decoder.PendingBytes(), KeyDecoder::MaxPending);
  }
  decoder.Feed("~x", 1, out);
  std::string osc = "\x1b]" + std::string(100000, 'a') + "\x07y";
  decoder.Feed(osc, 2, out);
  EXPECT_LE(decoder.PendingBytes(), KeyDecoder::MaxPending);
  EXPECT_EQ(out, (Events{Ch('x'), Ch('y')}));
}

TEST(KeyDecoder, TypedCharactersBecomeCodePage437) {
  // clang-format off
  CheckEverySplit({
      {"\xc3\xa4", {Ch(0x84)}},                        // ä
      {"\xc3\x9f", {Ch(0xE1)}},                        // ß
      {"\xc3\xbc\xc3\x84\xc3\x96\xc3\xb6", {Ch(0x81), Ch(0x8E), Ch(0x99), Ch(0x94)}},
      {"\xc2\xa3", {Ch(0x9C)}},                        // £
      {"\xe2\x96\x91", {Ch(0xB0)}},                    // ░
      {"\xc2\xa0", {Ch(0xFF)}},                        // no-break space
      {"\xe2\x82\xacx", {Ch('x')}},                    // € has no code
      {"\xf0\x9f\x98\x80x", {Ch('x')}},                // nor an emoji
      {"\xe2\x86\x90x", {Ch('x')}},                    // ← would be Esc
      {"\xc3(x", {Ch('('), Ch('x')}},                  // malformed
      {"\xff\xfe\x80\xbfx", {Ch('x')}},
      {"\xc0\xafx", {Ch('x')}},                        // overlong
      {"\xe0\x80\xafx", {Ch('x')}},
      {"\xed\xa0\x80x", {Ch('x')}},                    // a surrogate
      {"\xf4\x90\x80\x80x", {Ch('x')}},                // beyond Unicode
      {"\xc3\x1b[A", {Ext(KUp)}},
  });
  // clang-format on
}

TEST(KeyDecoder, MouseButtons) {
  // clang-format off
  CheckEverySplit({
      {"\x1b[<0;10;5M", {Down(0)}},
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {Down(0), Up(0)}},
      {"\x1b[<1;1;1M", {Down(1)}},
      {"\x1b[<2;80;25M\x1b[<2;80;25m", {Down(2), Up(2)}},
      {"\x1b[<16;1;1M", {Down(0)}},                     // with Ctrl
      {"\x1b[<32;3;3M\x1b[<35;4;4M", {}},              // motion
      {"\x1b[<64;1;1M\x1b[<65;1;1M", {}},              // wheel
      {"\x1b[<0;1Mx", {Ch('x')}},                      // not a report
      {"\x1b[M !!", {Down(0)}},
      {"\x1b[M\"!!", {Down(2)}},
      {"\x1b[M !!\x1b[M#!!", {Down(0), Up(0)}},
      {"\x1b[M !!\x1b[M\"!!\x1b[M#!!", {Down(0), Down(2), Up(0), Up(2)}},
      {"\x1b[M#!!", {}},                               // nothing was down
      {"\x1b[M`!!\x1b[M@!!x", {Ch('x')}},              // wheel, motion
      {"\x1b[M\x20\xff\xffx", {Down(0), Ch('x')}},      // far right and down
  });
  // clang-format on
}

TEST(KeyDecoder, TerminalKeyStrings) {
  KeyDecoder::Options options;
  options.TerminalKeys = {{"\x1b[Y", 66}, {"\x1bz", 64}, {"\x1b[1~", 83}, {"\x1bOw", 68}};
  CheckEverySplit(
      {
          {"\x1b[Y", {Ext(66)}},
          {"\x1bz", {Ext(64)}},
          {"\x1b[1~", {Ext(83)}},  // the terminal's own meaning comes first
          {"\x1bOw", {Ext(68)}},
          {"\x1b[A\x1by", {Ext(KUp), Esc, Ch('y')}},
      },
      options);
}

// A terminal outside keypad-transmit mode sends the screen's own editing commands for its
// editing keys; in that mode the strings of its terminfo entry. Both are understood, and a
// bare CSI P is never F1 (Delete on such a terminal must not open the help) unless the
// terminal's own F1 string says so.
TEST(KeyDecoder, EditingKeysInBothKeypadModes) {
  KeyDecoder::Options keypad;  // the entry of a terminal that needs keypad-transmit mode
  keypad.TerminalKeys = {
      {"\x1b[2~", Ins}, {"\x1b[3~", Del}, {"\x1b[1~", Home}, {"\x1b[4~", End}, {"\x1bOP", F1}};
  // clang-format off
  const std::vector<Case> cases = {
      {"\x1b[P", {Ext(Del)}},     {"\x1b[4h", {Ext(Ins)}},    {"\x1b[4l", {Ext(Ins)}},
      {"\x1b[3~", {Ext(Del)}},    {"\x1b[2~", {Ext(Ins)}},    {"\x1b[H", {Ext(Home)}},
      {"\x1b[1~", {Ext(Home)}},   {"\x1b[4~", {Ext(End)}},    {"\x1bOP", {Ext(F1)}},
      {"\x1b[1P", {Ext(F1)}},     {"\x1b[1;2P", {Ext(F1)}},   {"\x1b[?4h", {}},
      {"\x1b[4;1h", {}},
  };
  // clang-format on
  CheckEverySplit(cases);
  CheckEverySplit(cases, keypad);

  KeyDecoder::Options f1AsCsiP;
  f1AsCsiP.TerminalKeys = {{"\x1b[P", F1}};
  CheckEverySplit({{"\x1b[P", {Ext(F1)}}, {"\x1b[3~", {Ext(Del)}}}, f1AsCsiP);
}

// ESCDELAY as the terminal libraries read it: a whole number of ms, 0 to 10000; anything else
// leaves the default.
TEST(KeyDecoder, EscDelayFromTheEnvironment) {
  struct DelayCase {
    const char* Setting;
    unsigned Expected;
  };
  for (const DelayCase& c :
       {DelayCase{nullptr, 25}, DelayCase{"", 25}, DelayCase{"0", 0}, DelayCase{"100", 100},
        DelayCase{"10000", 10000}, DelayCase{"10001", 25}, DelayCase{"-1", 25},
        DelayCase{"12x", 25}, DelayCase{"x", 25}}) {
    SCOPED_TRACE(c.Setting ? c.Setting : "(unset)");
    EXPECT_EQ(EscDelayOf(c.Setting, 25), c.Expected);
  }
}

}  // namespace
}  // namespace quorvale
