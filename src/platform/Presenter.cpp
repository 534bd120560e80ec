#include "platform/Presenter.h"

#include <algorithm>

#include "platform/Cp437.h"

namespace quorvale {

namespace {

// The PC's colour order is blue-green-red, the terminal's red-green-blue.
constexpr std::array<int, 16> AnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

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
      int fg = AnsiIndex[static_cast<std::size_t>(foreground)];
      if (fg >= 8) s += ";1";
      if (blink) s += ";5";
      s += ';';
      AppendNumber(s, 30 + (fg & 7));
      s += ';';
      AppendNumber(s, 40 + AnsiIndex[static_cast<std::size_t>(background)]);
      break;
    }
    case ColorLevel::Sixteen: {
      int fg = AnsiIndex[static_cast<std::size_t>(foreground)];
      if (blink) s += ";5";
      s += ';';
      AppendNumber(s, fg >= 8 ? 90 + fg - 8 : 30 + fg);
      s += ';';
      AppendNumber(s, 40 + AnsiIndex[static_cast<std::size_t>(background)]);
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

  for (int row = 0; row < TermRows; ++row) {
    for (int column = 0; column < TermColumns; ++column) {
      std::size_t at = static_cast<std::size_t>(row * TermColumns + column) * 2;
      uint8_t character = now.Cells[at];
      uint8_t attribute = now.Cells[at + 1];
      if (!full && character == state.Shown.Cells[at] && attribute == state.Shown.Cells[at + 1])
        continue;
      if (state.TermCursorVisible || !cursorKnown) hideCursor();
      MoveCursor(out, state, column, row);
      if (state.TermAttribute != attribute) {
        // Attributes that look alike at this colour level need no new sequence.
        std::string sgr = AttributeSgr(attribute, level);
        if (state.TermAttribute < 0 ||
            sgr != AttributeSgr(static_cast<uint8_t>(state.TermAttribute), level))
          out += sgr;
        state.TermAttribute = attribute;
      }
      AppendUtf8(out, Cp437Glyphs[character]);
      if (column + 1 < TermColumns) {
        state.TermColumn = column + 1;
      } else {
        // Terminals differ in where the cursor stands after the last column.
        state.TermColumn = -1;
        state.TermRow = -1;
      }
    }
  }

  int cursorColumn = std::min<int>(now.CursorColumn, TermColumns - 1);
  int cursorRow = std::min<int>(now.CursorRow, TermRows - 1);
  if (now.CursorVisible) {
    bool moved = state.TermColumn != cursorColumn || state.TermRow != cursorRow;
    bool show = !cursorKnown || !state.TermCursorVisible;
    if (show || moved) MoveCursor(out, state, cursorColumn, cursorRow);
    if (show) out += "\x1b[?25h";
    state.TermCursorVisible = true;
  } else if (!cursorKnown || state.TermCursorVisible) {
    hideCursor();
  }

  state.Shown = now;
  state.Valid = true;
  return out;
}

}  // namespace quorvale
