// The presenter: the last presented screen + the current screen + the terminal's colour level
// -> the bytes that bring the terminal up to date. A pure function, tested as tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/EmulatedPc.h"

namespace quorvale {

// Direct: the PC's sixteen colours sent by value (the VGA's), not as the terminal's palette.
enum class ColorLevel : uint8_t { Monochrome, Eight, Sixteen, Direct };

// What the screen shows: 80 x 25 cells (character byte in code page 437, then attribute byte,
// as in video memory) and the hardware cursor (0-based, absolute).
struct ScreenImage {
  std::array<uint8_t, ScreenBytes> Cells{};
  bool CursorVisible = false;
  uint8_t CursorColumn = 0;
  uint8_t CursorRow = 0;
};

// What the presenter knows of the terminal between two presentations.
struct PresenterState {
  bool Valid = false;    // false: nothing is known (first frame, after a resize): send every cell
  ScreenImage LastSent;  // the cells and cursor last sent
  int TermColumn = -1, TermRow = -1;  // where the terminal's cursor stands, -1 when unknown
  int TermAttribute = -1;  // the PC attribute (or solid colour) whose SGR is in effect, -1 unknown
  bool TermCursorVisible = false;
  // What the terminal can do, kept across presentations: repeat the last glyph (REP, CSI n b).
  bool CanRepeat = false;
  // What the last presentation changed, for taking it back (Withdraw): what was known of the
  // terminal, and the rows it sent as they were before, one after the other (the few of a tick
  // in the bytes right after the last screen sent).
  struct Before {
    bool Valid = false, CursorVisible = false, TermCursorVisible = false;
    uint8_t CursorColumn = 0, CursorRow = 0;
    int TermColumn = -1, TermRow = -1, TermAttribute = -1;
    uint8_t Count = 0;                        // rows kept
    std::array<uint8_t, ScreenHeight> Row{};  // which row each is
    std::array<uint8_t, ScreenBytes> Rows{};  // and its cells
  } Undo;
};

// How each screen byte is written to the terminal: its bytes in the terminal's codeset, and
// whether they are sent in the terminal's alternate character set (between AlternateOn and
// AlternateOff). A presentation leaves the terminal in its normal character set.
struct GlyphTable {
  // A glyph or a short terminal string, copied whole.
  struct Bytes {
    std::array<char, 15> Data{};
    uint8_t Size = 0;
    std::string_view View() const { return {Data.data(), Size}; }
  };
  // The flags first and the glyphs after them: the few a tick sends and their flags are close
  // together, most often in one page.
  std::array<bool, 256> Alternate{};
  Bytes AlternateOn, AlternateOff;  // smacs, rmacs
  std::array<Bytes, 256> Glyphs{};
};

// The table of the UTF-8 terminal: every glyph as its code point, none in the alternate set.
const GlyphTable& Utf8Glyphs();

// The bytes to send (none when nothing changed); updates the state to what they achieve.
// A full block (DBh) whose colour the level can show as a background (any of the 16 colours
// at sixteen and direct, 0-7 at eight; never monochrome; never blinking) is sent as a blank in
// it. Where the state says the terminal can repeat, a run of equal cells is sent as its first
// glyph and a repeat, wherever that is shorter. Appended to out: a caller that keeps the string
// allocates nothing per frame.
void Present(PresenterState& state, const ScreenImage& now, ColorLevel level, std::string& out,
             const GlyphTable& glyphs = Utf8Glyphs());
// The same for a PC's screen as it is now, read where it is (no copy of it is taken). Of a
// state that knows what the terminal shows, only the rows given are compared: the others are
// as they were sent.
void Present(PresenterState& state, const EmulatedPc& pc, uint32_t rows, ColorLevel level,
             std::string& out, const GlyphTable& glyphs = Utf8Glyphs());

// The terminal took none of the bytes of the last presentation: the state goes back to what it
// was before it, so that the next presentation brings everything since the one that went out.
void Withdraw(PresenterState& state);

// The complete SGR sequence (starting with a reset) that shows a PC attribute at a colour level.
std::string AttributeSgr(uint8_t attribute, ColorLevel level);

// The screen of a PC as an image, and whether an image shows it as it is now (comparing only
// the rows given: the others are known to be alike).
void TakeImage(const EmulatedPc& pc, ScreenImage& image);
bool ImageShows(const ScreenImage& image, const EmulatedPc& pc, uint32_t rows = AllScreenRows);

}  // namespace quorvale
