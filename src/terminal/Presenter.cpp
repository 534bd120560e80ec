#include "terminal/Presenter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "pc/Cp437.h"

namespace quorvale {

namespace {

// A short escape sequence or glyph, built at compile time.
template <std::size_t Capacity>
struct ShortBytes {
  std::array<char, Capacity> Data{};
  uint8_t Size = 0;

  constexpr void Add(char c) { Data[Size++] = c; }
  constexpr void Add(const char* s) {
    while (*s) Add(*s++);
  }
  constexpr void AddNumber(int n) {
    if (n >= 10) AddNumber(n / 10);
    Add(static_cast<char>('0' + n % 10));
  }
  constexpr bool operator==(const ShortBytes&) const = default;
};

// A glyph is at most four bytes (kept in GlyphTable::Bytes, the same size); an SGR with both
// colours by value is about forty.
using Bytes = ShortBytes<15>;
using SgrBytes = ShortBytes<47>;

// ";38;2;r;g;b" (or 48 for the background) for PC colour c.
constexpr void AddDirect(SgrBytes& s, int layer, int colour) {
  const uint32_t rgb = VgaPalette[static_cast<std::size_t>(colour)];
  s.Add(';');
  s.AddNumber(layer);
  s.Add(";2");
  for (int shift : {16, 8, 0}) {
    s.Add(';');
    s.AddNumber(static_cast<int>((rgb >> shift) & 0xFF));
  }
}

constexpr SgrBytes MakeAttributeSgr(uint8_t attribute, ColorLevel level) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  bool blink = (attribute & 0x80) != 0;
  SgrBytes s;
  s.Add("\x1b[0");
  switch (level) {
    case ColorLevel::Monochrome:
      // The monochrome adapter: intensity, underline for blue, inverse for a light background.
      if (foreground & 0x08) s.Add(";1");
      if ((foreground & 0x07) == 1) s.Add(";4");
      if (blink) s.Add(";5");
      if (background == 7) s.Add(";7");
      break;
    case ColorLevel::Eight: {
      int fg = AnsiColour[static_cast<std::size_t>(foreground)];
      if (fg >= 8) s.Add(";1");
      if (blink) s.Add(";5");
      s.Add(';');
      s.AddNumber(30 + (fg & 7));
      s.Add(';');
      s.AddNumber(40 + AnsiColour[static_cast<std::size_t>(background)]);
      break;
    }
    case ColorLevel::Sixteen: {
      int fg = AnsiColour[static_cast<std::size_t>(foreground)];
      if (blink) s.Add(";5");
      s.Add(';');
      s.AddNumber(fg >= 8 ? 90 + fg - 8 : 30 + fg);
      s.Add(';');
      s.AddNumber(40 + AnsiColour[static_cast<std::size_t>(background)]);
      break;
    }
    case ColorLevel::Direct:
      if (blink) s.Add(";5");
      AddDirect(s, 38, foreground);
      AddDirect(s, 48, background);
      break;
  }
  s.Add('m');
  return s;
}

// How a cell is sent: a glyph in a style. Styles 0..255 are PC attributes; Solid + c is a blank
// in background colour c, which the full block becomes where c can be a background: a font's
// block glyph may be shorter than the cell and leave dark lines between rows.
constexpr int Solid = 0x100;
constexpr int StyleCount = Solid + 16;
constexpr uint8_t FullBlock = 0xDB;

constexpr SgrBytes MakeStyleSgr(int style, ColorLevel level) {
  if (style < Solid) return MakeAttributeSgr(static_cast<uint8_t>(style), level);
  SgrBytes s;
  s.Add("\x1b[0");
  if (level == ColorLevel::Direct) {
    AddDirect(s, 48, style - Solid);
  } else {
    int ansi = AnsiColour[static_cast<std::size_t>(style - Solid)];
    s.Add(';');
    s.AddNumber(ansi >= 8 ? 100 + ansi - 8 : 40 + ansi);
  }
  s.Add('m');
  return s;
}

// Every style's SGR at every colour level, each distinct sequence kept once in a pool: styles
// whose sequences begin at the same place look alike at the level and need no new sequence
// between them. A table of every sequence in full would be four times the size, most of it
// the padding of short sequences to the longest.
constexpr int LevelCount = 4;
struct StyleEntry {
  uint16_t At = 0;  // where the sequence begins in the pool
  uint8_t Size = 0;
};
using LevelStyles = std::array<StyleEntry, StyleCount>;

constexpr std::size_t HashOf(const SgrBytes& b) {
  std::size_t hash = b.Size;
  for (std::size_t i = 0; i < b.Size; ++i) hash = hash * 31 + static_cast<uint8_t>(b.Data[i]);
  return hash;
}

// Walks every level's styles, handing each new distinct sequence to place (which returns where
// it was put) and each style's entry to keep. An open-addressed table from a sequence to its
// place: a linear number of steps, which the compilers' limits on constant evaluation allow.
template <typename Place, typename Keep>
constexpr void ForEachDistinctSgr(Place&& place, Keep&& keep) {
  constexpr std::size_t Slots = 2048;
  std::array<int, Slots> firsts{};  // index into seen, -1 for a free slot
  for (int& first : firsts) first = -1;
  std::array<SgrBytes, LevelCount * StyleCount> seen{};
  std::array<StyleEntry, LevelCount * StyleCount> seenAt{};
  std::size_t count = 0;
  for (int level = 0; level < LevelCount; ++level) {
    for (int style = 0; style < StyleCount; ++style) {
      const SgrBytes sgr = MakeStyleSgr(style, static_cast<ColorLevel>(level));
      std::size_t slot = HashOf(sgr) % Slots;
      while (firsts[slot] >= 0 && !(seen[static_cast<std::size_t>(firsts[slot])] == sgr))
        slot = (slot + 1) % Slots;
      if (firsts[slot] < 0) {
        firsts[slot] = static_cast<int>(count);
        seen[count] = sgr;
        seenAt[count] = {place(sgr), sgr.Size};
        ++count;
      }
      keep(level, style, seenAt[static_cast<std::size_t>(firsts[slot])]);
    }
  }
}

constexpr std::size_t DistinctSgrBytes() {
  std::size_t bytes = 0;
  ForEachDistinctSgr(
      [&](const SgrBytes& sgr) {
        bytes += sgr.Size;
        return uint16_t{0};
      },
      [](int, int, StyleEntry) {});
  return bytes;
}

// The pool ends in room for a whole SgrBytes after the last sequence: each is copied whole.
constexpr std::size_t PoolBytes = DistinctSgrBytes() + sizeof(SgrBytes{}.Data);

struct StyleTables {
  std::array<char, PoolBytes> Pool{};
  std::array<LevelStyles, LevelCount> Levels{};
};

constexpr StyleTables MakeStyleTables() {
  StyleTables tables;
  std::size_t used = 0;
  ForEachDistinctSgr(
      [&](const SgrBytes& sgr) {
        const auto at = static_cast<uint16_t>(used);
        for (std::size_t i = 0; i < sgr.Size; ++i) tables.Pool[used++] = sgr.Data[i];
        return at;
      },
      [&](int level, int style, StyleEntry entry) {
        tables.Levels[static_cast<std::size_t>(level)][static_cast<std::size_t>(style)] = entry;
      });
  return tables;
}

constexpr StyleTables Styles = MakeStyleTables();
static_assert(PoolBytes < 0x10000, "every place in the pool fits an entry");

constexpr GlyphTable MakeUtf8Glyphs() {
  GlyphTable table;
  for (std::size_t b = 0; b < table.Glyphs.size(); ++b) {
    Bytes g;
    EncodeUtf8(Cp437Glyphs[b], [&g](char byte) { g.Add(byte); });
    table.Glyphs[b].Data = g.Data;
    table.Glyphs[b].Size = g.Size;
  }
  return table;
}

constexpr GlyphTable Utf8Table = MakeUtf8Glyphs();

constexpr int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The output of one presentation, built in a small buffer on the stack (a tick's presentation
// touches little of it) and handed to the string in pieces: no allocation per cell.
class Output {
 public:
  explicit Output(std::string& out) : Out(out) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { Flush(); }

  // Room for one cell: the longest move, SGR and glyph together, each copied whole.
  void MakeRoom() {
    if (Size > sizeof Buffer - 128) Flush();
  }
  void Add(char c) { Buffer[Size++] = c; }
  void Add(std::string_view s) {
    MakeRoom();
    for (char c : s) Add(c);
  }
  template <std::size_t Capacity>
  void Add(const ShortBytes<Capacity>& b) {
    std::memcpy(Buffer + Size, b.Data.data(), sizeof b.Data);  // whole, for a fixed-size copy
    Size += b.Size;
  }
  void Add(const GlyphTable::Bytes& b) {
    std::memcpy(Buffer + Size, b.Data.data(), sizeof b.Data);
    Size += b.Size;
  }
  // A style's sequence, copied whole from the pool.
  void Add(StyleEntry style) {
    std::memcpy(Buffer + Size, Styles.Pool.data() + style.At, sizeof(SgrBytes{}.Data));
    Size += style.Size;
  }
  void AddNumber(int n) {
    if (n >= 10) AddNumber(n / 10);
    Add(static_cast<char>('0' + n % 10));
  }
  void Flush() {
    Out.append(Buffer, Size);
    Size = 0;
  }

 private:
  std::string& Out;
  char Buffer[1024];
  std::size_t Size = 0;
};

// The terminal's cursor: where it stands (-1 where unknown).
struct TermPlace {
  int Column, Row;
};

// The shortest sequence that brings the terminal's cursor from where it stands to (column, row).
[[gnu::hot]] void MoveCursor(Output& out, TermPlace from, int column, int row) {
  bool known = from.Column >= 0 && from.Row >= 0;
  if (known && from.Column == column && from.Row == row) return;
  out.MakeRoom();
  // Absolute: CSI row ; column H, each part left out where it is the first.
  int absolute = column == 0 && row == 0
                     ? 3
                     : 3 + Digits(row + 1) + (column != 0 ? 1 + Digits(column + 1) : 0);
  int distance = 0;
  char forward = 0, backward = 0;
  if (known && from.Row == row) {
    distance = column - from.Column;
    forward = 'C';
    backward = 'D';
  } else if (known && from.Column == column) {
    distance = row - from.Row;
    forward = 'B';
    backward = 'A';
  }
  int n = distance < 0 ? -distance : distance;
  out.Add('\x1b');
  out.Add('[');
  if (forward != 0 && 3 + (n != 1 ? Digits(n) : 0) < absolute) {
    if (n != 1) out.AddNumber(n);
    out.Add(distance < 0 ? backward : forward);
  } else {
    if (column != 0 || row != 0) out.AddNumber(row + 1);
    if (column != 0) {
      out.Add(';');
      out.AddNumber(column + 1);
    }
    out.Add('H');
  }
}

// Whether a blank sent in the style in effect already looks like the solid colour.
bool ShowsSolid(int styleInEffect, int solid) {
  if (styleInEffect == solid) return true;
  if (styleInEffect < 0 || styleInEffect >= Solid || (styleInEffect & 0x80) != 0) return false;
  return Solid + ((styleInEffect >> 4) & 0x07) == solid;
}

// The cells and cursor presented: an image's, or a PC's screen where it is.
struct ScreenView {
  const uint8_t* Cells;
  uint32_t Rows;  // the rows that may differ from what was sent
  bool CursorVisible;
  uint8_t CursorColumn, CursorRow;
};

}  // namespace

std::string AttributeSgr(uint8_t attribute, ColorLevel level) {
  const StyleEntry style = Styles.Levels[static_cast<std::size_t>(level)][attribute];
  return std::string(Styles.Pool.data() + style.At, style.Size);
}

const GlyphTable& Utf8Glyphs() { return Utf8Table; }

namespace {

[[gnu::hot]] void PresentView(PresenterState& state, const ScreenView& now, ColorLevel level,
                              std::string& result, const GlyphTable& glyphs) {
  const LevelStyles& styles = Styles.Levels[static_cast<std::size_t>(level)];
  // A full block can be a blank in its colour: any of the 16 at sixteen and by value, 0-7 at
  // eight.
  const int solidForegrounds = level == ColorLevel::Sixteen || level == ColorLevel::Direct ? 16
                               : level == ColorLevel::Eight                                ? 8
                                                                                           : 0;
  {
    Output out(result);
    bool full = !state.Valid;
    bool alternate = false;  // the alternate character set is on
    // What the terminal shows, kept here while the cells go out (the state is written at the end).
    TermPlace place{state.TermColumn, state.TermRow};
    int inEffect = state.TermAttribute;
    bool cursorVisible = state.TermCursorVisible;
    const bool canRepeat = state.CanRepeat;
    PresenterState::Before& undo = state.Undo;
    undo.Count = 0;
    undo.Valid = state.Valid;
    undo.CursorVisible = state.LastSent.CursorVisible;
    undo.CursorColumn = state.LastSent.CursorColumn;
    undo.CursorRow = state.LastSent.CursorRow;
    undo.TermColumn = place.Column;
    undo.TermRow = place.Row;
    undo.TermAttribute = inEffect;
    undo.TermCursorVisible = cursorVisible;
    if (full) {
      out.Add("\x1b[0m");
      inEffect = -1;
      place = {-1, -1};
    }

    // A visible cursor would run along the cells being written: hide it while they are.
    bool cursorKnown = !full;
    auto hideCursor = [&] {
      if (!cursorKnown || cursorVisible) out.Add("\x1b[?25l");
      cursorKnown = true;
      cursorVisible = false;
    };

    constexpr std::size_t RowBytes = ScreenWidth * 2;
    for (int row = 0; row < ScreenHeight; ++row) {
      const std::size_t rowAt = static_cast<std::size_t>(row) * RowBytes;
      // Most presentations change a few cells of a few rows; the rows known to be as they were
      // sent are not even read.
      if (!full && (((now.Rows >> row) & 1u) == 0 ||
                    std::memcmp(&now.Cells[rowAt], &state.LastSent.Cells[rowAt], RowBytes) == 0))
        continue;
      // Only the rows that changed are copied: a waiting program's screen stays out of the cache.
      // The row as it was is kept for a withdrawal, and compared with here.
      uint8_t* shownRow = &undo.Rows[undo.Count * RowBytes];
      std::memcpy(shownRow, &state.LastSent.Cells[rowAt], RowBytes);
      undo.Row[undo.Count++] = static_cast<uint8_t>(row);
      std::memcpy(&state.LastSent.Cells[rowAt], &now.Cells[rowAt], RowBytes);
      // A cell of this row is sent, whichever it is: the cursor is hidden before it.
      if (cursorVisible || !cursorKnown) hideCursor();
      for (int column = 0; column < ScreenWidth; ++column) {
        std::size_t at = rowAt + static_cast<std::size_t>(column) * 2;
        uint8_t character = now.Cells[at];
        uint8_t attribute = now.Cells[at + 1];
        if (!full && character == shownRow[at - rowAt] && attribute == shownRow[at - rowAt + 1]) {
          // Past the cells after it that stayed too, four at a time: a tick changes a few.
          while (column + 5 <= ScreenWidth &&
                 std::memcmp(&now.Cells[at + 2], &shownRow[at + 2 - rowAt], 8) == 0) {
            column += 4;
            at += 8;
          }
          continue;
        }
        if (place.Column != column || place.Row != row) {
          MoveCursor(out, place, column, row);
          place = {column, row};
        }
        out.MakeRoom();
        // A blank cannot blink: a blinking block keeps its glyph.
        int foreground = attribute & 0x0F;
        bool solid =
            character == FullBlock && (attribute & 0x80) == 0 && foreground < solidForegrounds;
        int style = solid ? Solid + foreground : attribute;
        uint8_t glyph = solid ? uint8_t{' '} : character;
        if (inEffect != style && !(solid && ShowsSolid(inEffect, style))) {
          // Styles that look alike at this colour level need no new sequence.
          const StyleEntry sequence = styles[static_cast<std::size_t>(style)];
          if (inEffect < 0 || inEffect >= StyleCount ||
              sequence.At != styles[static_cast<std::size_t>(inEffect)].At)
            out.Add(sequence);
          inEffect = style;
        }
        if (glyphs.Alternate[glyph] != alternate) {
          out.Add(alternate ? glyphs.AlternateOff : glyphs.AlternateOn);
          alternate = !alternate;
        }
        const GlyphTable::Bytes& glyphBytes = glyphs.Glyphs[glyph];
        out.Add(glyphBytes);
        if (canRepeat && glyphBytes.Size == 1) {
          // The cells after it that are the same (sent already or not: the same again does no
          // harm) go as one repeat where that is shorter than their glyphs. Only a glyph of
          // one byte: some terminals that repeat (tmux) forget a glyph of several.
          int same = 0;
          while (column + 1 + same < ScreenWidth &&
                 std::memcmp(&now.Cells[at + 2 + static_cast<std::size_t>(same) * 2],
                             &now.Cells[at], 2) == 0)
            ++same;
          if (same > 0 && 3 + Digits(same) < same * glyphBytes.Size) {
            out.Add('\x1b');
            out.Add('[');
            out.AddNumber(same);
            out.Add('b');
            column += same;
          }
        }
        if (column + 1 < ScreenWidth) {
          place.Column = column + 1;
        } else {
          // Terminals differ in where the cursor stands after the last column.
          place = {-1, -1};
        }
      }
    }

    if (alternate) {
      out.MakeRoom();
      out.Add(glyphs.AlternateOff);
    }

    int cursorColumn = std::min<int>(now.CursorColumn, ScreenWidth - 1);
    int cursorRow = std::min<int>(now.CursorRow, ScreenHeight - 1);
    if (now.CursorVisible) {
      bool moved = place.Column != cursorColumn || place.Row != cursorRow;
      bool show = !cursorKnown || !cursorVisible;
      if (show || moved) {
        MoveCursor(out, place, cursorColumn, cursorRow);
        place = {cursorColumn, cursorRow};
      }
      if (show) out.Add("\x1b[?25h");
      cursorVisible = true;
    } else if (!cursorKnown || cursorVisible) {
      hideCursor();
    }
    state.TermColumn = place.Column;
    state.TermRow = place.Row;
    state.TermAttribute = inEffect;
    state.TermCursorVisible = cursorVisible;
  }

  static_assert(sizeof(ScreenImage) == sizeof(ScreenImage::Cells) + 3,
                "every field of the image is kept below");
  state.LastSent.CursorVisible = now.CursorVisible;
  state.LastSent.CursorColumn = now.CursorColumn;
  state.LastSent.CursorRow = now.CursorRow;
  state.Valid = true;
}

}  // namespace

void Withdraw(PresenterState& state) {
  PresenterState::Before& undo = state.Undo;
  constexpr std::size_t RowBytes = ScreenWidth * 2;
  for (std::size_t k = 0; k < undo.Count; ++k)
    std::memcpy(&state.LastSent.Cells[undo.Row[k] * RowBytes], &undo.Rows[k * RowBytes], RowBytes);
  state.Valid = undo.Valid;
  state.LastSent.CursorVisible = undo.CursorVisible;
  state.LastSent.CursorColumn = undo.CursorColumn;
  state.LastSent.CursorRow = undo.CursorRow;
  state.TermColumn = undo.TermColumn;
  state.TermRow = undo.TermRow;
  state.TermAttribute = undo.TermAttribute;
  state.TermCursorVisible = undo.TermCursorVisible;
}

void Present(PresenterState& state, const ScreenImage& now, ColorLevel level, std::string& out,
             const GlyphTable& glyphs) {
  PresentView(state,
              {now.Cells.data(), AllScreenRows, now.CursorVisible, now.CursorColumn, now.CursorRow},
              level, out, glyphs);
}

[[gnu::hot]] void Present(PresenterState& state, const EmulatedPc& pc, uint32_t rows,
                          ColorLevel level, std::string& out, const GlyphTable& glyphs) {
  PresentView(state,
              {pc.ScreenCells(), rows, pc.CursorVisible(), pc.CursorColumn(), pc.CursorRow()},
              level, out, glyphs);
}

}  // namespace quorvale

namespace quorvale {

[[gnu::hot]] bool ImageShows(const ScreenImage& image, const EmulatedPc& pc, uint32_t rows) {
  if (image.CursorVisible != pc.CursorVisible() || image.CursorColumn != pc.CursorColumn() ||
      image.CursorRow != pc.CursorRow())
    return false;
  constexpr std::size_t RowBytes = ScreenWidth * 2;
  for (; rows != 0; rows &= rows - 1) {
    const auto at = static_cast<std::size_t>(std::countr_zero(rows)) * RowBytes;
    if (std::memcmp(image.Cells.data() + at, pc.ScreenCells() + at, RowBytes) != 0) return false;
  }
  return true;
}

[[gnu::hot]] void TakeImage(const EmulatedPc& pc, ScreenImage& image) {
  std::memcpy(image.Cells.data(), pc.ScreenCells(), image.Cells.size());
  image.CursorVisible = pc.CursorVisible();
  image.CursorColumn = pc.CursorColumn();
  image.CursorRow = pc.CursorRow();
}

}  // namespace quorvale
