#include "setup/FieldEditor.h"

#include <string>

#include "core/Bell.h"
#include "core/Keyboard.h"
#include "pc/PcKeys.h"
#include "screen/Cursor.h"
#include "screen/Popup.h"
#include "setup/SetupFields.h"

namespace quorvale {

namespace {

constexpr std::size_t MaxTextLength = 255;

// One run of the editor: the field on the screen, the text as given, the working text and the
// position.
struct Edit {
  const EditorContext& Context;
  uint8_t Column;
  uint8_t Row;
  uint8_t Width;
  std::string Initial;
  std::string Text;
  int Pos = 1;

  quorvale::Host& Keyboard() { return Context.Keyboard; }
  uint8_t Attr() const { return Attribute(Context.Config.Colors.HighlightColor); }

  void Begin();
  bool FirstKey();
  void ReplaceText(uint8_t ch);
  void FirstExtendedKey(uint8_t scan);
  bool NextKeys();
  bool NextKey(uint8_t key);
  bool ExtendedKey(uint8_t scan);
  bool Backspace();
  std::string Finish(bool escaped);

  // Cells from..Width of the field written again from the working text.
  void WriteFrom(int from) {
    if (from > Width) return;
    std::string cells =
        Text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(Width - from + 1));
    PutText(Context.Screen, static_cast<uint8_t>(Column + from - 1), Row, cells, Attr());
  }

  // The hardware cursor goes to the absolute cell of the position, whatever the current window.
  void PlaceCursor() {
    EmulatedPc& pc = Context.Screen.Pc;
    int x = Column + Pos - 1, y = Row;
    TextWindow& win = pc.Window();
    int left = (win.WindowTopLeft & 0xFF) + 1, top = (win.WindowTopLeft >> 8) + 1;
    int right = (win.WindowBottomRight & 0xFF) + 1, bottom = (win.WindowBottomRight >> 8) + 1;
    if (x >= left && x <= right && y >= top && y <= bottom) {
      pc.GotoXY(static_cast<uint8_t>(x - left + 1), static_cast<uint8_t>(y - top + 1));
      return;
    }
    const uint8_t columns = pc.ScreenColumns();
    if (x < 1 || x > columns || y < 1 || y > ScreenHeight) return;
    TextWindow saved = win;
    pc.SetWindow(1, 1, columns, ScreenHeight);
    pc.GotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    pc.Window() = saved;
  }

  // The character at the position leaves; the rest of the field closes up, a blank enters last.
  void DeleteAt(int at) {
    for (int k = at; k < Width; ++k)
      Text[static_cast<std::size_t>(k - 1)] = Text[static_cast<std::size_t>(k)];
    Text[static_cast<std::size_t>(Width - 1)] = ' ';
  }

  void InsertAt(int at) {
    for (int k = Width; k > at; --k)
      Text[static_cast<std::size_t>(k - 1)] = Text[static_cast<std::size_t>(k - 2)];
    Text[static_cast<std::size_t>(at - 1)] = ' ';
  }

  void Type(uint8_t ch) {
    Text[static_cast<std::size_t>(Pos - 1)] = static_cast<char>(ch);
    PutText(Context.Screen, static_cast<uint8_t>(Column + Pos - 1), Row,
            std::string_view(&Text[static_cast<std::size_t>(Pos - 1)], 1), Attr());
    ++Pos;
  }
};

// The working text is the given text padded to the width; the cursor shows on the first cell and
// keys typed before the edit began do not count.
void Edit::Begin() {
  ShowCursor(Context.Screen.Pc);
  if (Text.size() < Width) Text.resize(Width, ' ');
  PlaceCursor();
  FlushKeys(Keyboard());
}

// The first key: a character replaces the whole text, Right or Delete start editing it. False
// when it ends the edit at once.
bool Edit::FirstKey() {
  // A Tab here is ignored like everywhere else in the edit; the next key counts as the first.
  uint8_t key = Keyboard().ReadKey();
  while (key == KeyTab) key = Keyboard().ReadKey();
  // Nothing typed yet: both keys finish with the text as it stands, padding and all.
  if (key == KeyEscape || key == KeyEnter) return false;
  if (key == 0)
    FirstExtendedKey(Keyboard().ReadKey());
  else
    ReplaceText(key);
  return true;
}

void Edit::ReplaceText(uint8_t ch) {
  if (Width == 0) return Beep(Keyboard());
  Text.assign(Width, ' ');
  WriteFrom(1);
  Type(ch);
  PlaceCursor();
}

void Edit::FirstExtendedKey(uint8_t scan) {
  if (scan == ScanRight && Width >= 1) {
    Pos = 2;
  } else if (scan == ScanDelete && Width >= 1) {
    DeleteAt(1);
    WriteFrom(1);
  } else {
    return Beep(Keyboard());
  }
  PlaceCursor();
}

// The next keys, until Escape or Enter; true when Escape ended the edit.
bool Edit::NextKeys() {
  for (;;) {
    const uint8_t key = Keyboard().ReadKey();
    if (key == KeyEscape || key == KeyEnter) return key == KeyEscape;
    if (NextKey(key))
      PlaceCursor();
    else
      Beep(Keyboard());
  }
}

// One key of the edit; false when it is refused.
bool Edit::NextKey(uint8_t key) {
  if (key == 0) return ExtendedKey(Keyboard().ReadKey());
  if (key == KeyBackspace) return Backspace();
  if (key == KeyTab) return true;  // ignored, without a tone
  if (Pos > Width) return false;   // behind the field
  Type(key);
  return true;
}

bool Edit::ExtendedKey(uint8_t scan) {
  switch (scan) {
    case ScanRight:
      if (Pos >= Width) return false;
      ++Pos;
      return true;
    case ScanLeft:
      if (Pos <= 1) return false;
      --Pos;
      return true;
    case ScanDelete:
      if (Pos > Width) return false;
      DeleteAt(Pos);
      WriteFrom(Pos);
      return true;
    case ScanInsert:
      if (Pos >= Width) return false;
      InsertAt(Pos);
      WriteFrom(Pos);
      return true;
    default: return false;
  }
}

bool Edit::Backspace() {
  if (Pos <= 1) return false;
  --Pos;
  DeleteAt(Pos);
  WriteFrom(1);
  return true;
}

// The field shows the final text padded; the result loses its trailing blanks but one.
std::string Edit::Finish(bool escaped) {
  // Escape after editing gives back the text as it came in.
  if (escaped) Text = Initial;

  PutText(Context.Screen, Column, Row, PadText(Text, Width), Attr());
  std::string result = Text;
  while (result.size() > 1 && result.back() == ' ') result.pop_back();
  if (result != Initial) Context.ConfigChanged = true;
  HideCursor(Context.Screen.Pc);
  return result;
}

}  // namespace

std::string EditField(const EditorContext& context, uint8_t column, uint8_t row, uint8_t width,
                      std::string_view initial) {
  const std::string initialText(initial.substr(0, MaxTextLength));
  Edit edit{context, column, row, width, initialText, initialText};
  edit.Begin();
  const bool escaped = edit.FirstKey() && edit.NextKeys();
  return edit.Finish(escaped);
}

bool ReadNumber(std::string_view text, long& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Large numbers stop growing here: they are refused by every field all the same.
  constexpr long Ceiling = 1L << 30;
  long number = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    if (number < Ceiling) number = number * base + d;
  }
  if (digits == 0) return false;
  value = negative ? -number : number;
  return true;
}

void EditSelectedField(const EditorContext& context, int field, int city) {
  if (city < 1 || city > CityCount || field < 0 || field >= SetupFieldCount) return;
  const SetupFieldEntry& entry = EntryOf(field);
  if (entry.Write == nullptr) return;
  ConfigRecord& config = context.Config;
  const ScreenPos at = FieldCell(entry, city, config.Language == 0);

  const std::string text =
      EditField(context, at.Column, at.Row, entry.Width, entry.Read(config, city));
  if (!entry.Write(config, city, text)) Beep(context.Keyboard);
  // A number shows what is stored, so a refused one gives way to the old value; the name stays
  // as the editor left it.
  if (entry.Id != CityNameField)
    PutText(context.Screen, at.Column, at.Row, entry.Read(config, city),
            static_cast<uint8_t>(config.Colors.HighlightColor & 0xFF));
}

}  // namespace quorvale
