#include "platform/Presenter.h"

#include <algorithm>
#include <cstring>

#include "platform/Cp437.h"

namespace quorvale {

namespace {

constexpr const char* Csi = "\x1b[";

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

std::string CursorPosition(int column, int row) {
  std::string s = Csi;
  if (column == 0 && row == 0) return s + "H";
  AppendNumber(s, row + 1);
  if (column != 0) {
    s += ';';
    AppendNumber(s, column + 1);
  }
  return s + "H";
}

std::string RelativeMove(int distance, char forward, char backward) {
  std::string s = Csi;
  int n = distance < 0 ? -distance : distance;
  if (n != 1) AppendNumber(s, n);
  s += distance < 0 ? backward : forward;
  return s;
}

// The shortest sequence that brings the terminal's cursor to (column, row).
void MoveCursor(std::string& out, PresenterState& state, int column, int row) {
  bool known = state.TermColumn >= 0 && state.TermRow >= 0;
  if (known && state.TermColumn == column && state.TermRow == row) return;
  std::string best = CursorPosition(column, row);
  if (known) {
    std::string relative;
    if (state.TermRow == row)
      relative = RelativeMove(column - state.TermColumn, 'C', 'D');
    else if (state.TermColumn == column)
      relative = RelativeMove(row - state.TermRow, 'B', 'A');
    if (!relative.empty() && relative.size() < best.size()) best = relative;
  }
  out += best;
  state.TermColumn = column;
  state.TermRow = row;
}

// How a cell is sent: a glyph in a style. Styles 0..255 are PC attributes; Solid + c is a blank
// in background colour c, which the full block becomes where c can be a background: a font's
// block glyph may be shorter than the cell and leave dark lines between rows.
constexpr int Solid = 0x100;
constexpr uint8_t FullBlock = 0xDB;

struct SentCell {
  char32_t Glyph;
  int Style;
};

SentCell CellToSend(uint8_t character, uint8_t attribute, ColorLevel level) {
  int foreground = attribute & 0x0F;
  bool blink = (attribute & 0x80) != 0;  // a blank cannot blink: keep the glyph
  bool background = level == ColorLevel::Sixteen || (level == ColorLevel::Eight && foreground < 8);
  if (character == FullBlock && !blink && background) return {U' ', Solid + foreground};
  return {Cp437Glyphs[character], attribute};
}

std::string StyleSgr(int style, ColorLevel level) {
  if (style < Solid) return AttributeSgr(static_cast<uint8_t>(style), level);
  int ansi = AnsiColour[static_cast<std::size_t>(style - Solid)];
  std::string s = "\x1b[0;";
  AppendNumber(s, ansi >= 8 ? 100 + ansi - 8 : 40 + ansi);
  return s + "m";
}

// Whether a blank sent in the style in effect already looks like the solid colour.
bool ShowsSolid(int styleInEffect, int solid) {
  if (styleInEffect == solid) return true;
  if (styleInEffect < 0 || styleInEffect >= Solid || (styleInEffect & 0x80) != 0) return false;
  return Solid + ((styleInEffect >> 4) & 0x07) == solid;
}

}  // namespace

std::string AttributeSgr(uint8_t attribute, ColorLevel level) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  std::string s = "\x1b[0";
  switch (level) {
    case ColorLevel::Monochrome:
      // The monochrome adapter: intensity, underline for blue, inverse for a light background.
      if (foreground & 0x08) s += ";1";
      if ((foreground & 0x07) == 1) s += ";4";
      if (blink) s += ";5";
      if (background == 7) s += ";7";
      break;
    case ColorLevel::Eight: {
      int fg = AnsiColour[static_cast<std::size_t>(foreground)];
      if (fg >= 8) s += ";1";
      if (blink) s += ";5";
      s += ';';
      AppendNumber(s, 30 + (fg & 7));
      s += ';';
      AppendNumber(s, 40 + AnsiColour[static_cast<std::size_t>(background)]);
      break;
    }
    case ColorLevel::Sixteen: {
      int fg = AnsiColour[static_cast<std::size_t>(foreground)];
      if (blink) s += ";5";
      s += ';';
      AppendNumber(s, fg >= 8 ? 90 + fg - 8 : 30 + fg);
      s += ';';
      AppendNumber(s, 40 + AnsiColour[static_cast<std::size_t>(background)]);
      break;
    }
  }
  return s + "m";
}

std::string GlyphUtf8(uint8_t character) {
  std::string s;
  AppendUtf8(s, Cp437Glyphs[character]);
  return s;
}

std::string Present(PresenterState& state, const ScreenImage& now, ColorLevel level) {
  std::string out;
  bool full = !state.Valid;
  if (full) {
    out += "\x1b[0m";
    state.TermAttribute = -1;
    state.TermColumn = -1;
    state.TermRow = -1;
  }

  // A visible cursor would run along the cells being written: hide it while they are.
  bool cursorKnown = !full;
  auto hideCursor = [&] {
    if (!cursorKnown || state.TermCursorVisible) out += "\x1b[?25l";
    cursorKnown = true;
    state.TermCursorVisible = false;
  };

  for (int row = 0; row < ScreenHeight; ++row) {
    for (int column = 0; column < ScreenWidth; ++column) {
      std::size_t at = static_cast<std::size_t>(row * ScreenWidth + column) * 2;
      uint8_t character = now.Cells[at];
      uint8_t attribute = now.Cells[at + 1];
      if (!full && character == state.LastSent.Cells[at] && attribute == state.LastSent.Cells[at + 1])
        continue;
      if (state.TermCursorVisible || !cursorKnown) hideCursor();
      MoveCursor(out, state, column, row);
      SentCell sent = CellToSend(character, attribute, level);
      bool solid = sent.Style >= Solid;
      if (state.TermAttribute != sent.Style && !(solid && ShowsSolid(state.TermAttribute, sent.Style))) {
        // Styles that look alike at this colour level need no new sequence.
        std::string sgr = StyleSgr(sent.Style, level);
        if (state.TermAttribute < 0 || sgr != StyleSgr(state.TermAttribute, level)) out += sgr;
        state.TermAttribute = sent.Style;
      }
      AppendUtf8(out, sent.Glyph);
      if (column + 1 < ScreenWidth) {
        state.TermColumn = column + 1;
      } else {
        // Terminals differ in where the cursor stands after the last column.
        state.TermColumn = -1;
        state.TermRow = -1;
      }
    }
  }

  int cursorColumn = std::min<int>(now.CursorColumn, ScreenWidth - 1);
  int cursorRow = std::min<int>(now.CursorRow, ScreenHeight - 1);
  if (now.CursorVisible) {
    bool moved = state.TermColumn != cursorColumn || state.TermRow != cursorRow;
    bool show = !cursorKnown || !state.TermCursorVisible;
    if (show || moved) MoveCursor(out, state, cursorColumn, cursorRow);
    if (show) out += "\x1b[?25h";
    state.TermCursorVisible = true;
  } else if (!cursorKnown || state.TermCursorVisible) {
    hideCursor();
  }

  state.LastSent = now;
  state.Valid = true;
  return out;
}

}  // namespace quorvale

namespace quorvale {

bool ImageShows(const ScreenImage& image, const EmulatedPc& pc) {
  return image.CursorVisible == pc.CursorVisible() && image.CursorColumn == pc.CursorColumn() &&
         image.CursorRow == pc.CursorRow() &&
         std::memcmp(image.Cells.data(), pc.ScreenCells(), image.Cells.size()) == 0;
}

void TakeImage(const EmulatedPc& pc, ScreenImage& image) {
  std::memcpy(image.Cells.data(), pc.ScreenCells(), image.Cells.size());
  image.CursorVisible = pc.CursorVisible();
  image.CursorColumn = pc.CursorColumn();
  image.CursorRow = pc.CursorRow();
}

}  // namespace quorvale
