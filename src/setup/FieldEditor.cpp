#include "setup/FieldEditor.h"

#include <string>

#include "core/App.h"
#include "core/Services.h"
#include "platform/PcKeys.h"
#include "screen/Popup.h"

namespace quorvale {

namespace {


constexpr std::size_t MaxTextLength = 255;

// One run of the editor: the field on the screen, the working text and the position.
struct Edit {
  App& TheApp;
  uint8_t Column;
  uint8_t Row;
  uint8_t Width;
  std::string Text;
  int Pos = 1;

  uint8_t Attr() const { return Attribute(TheApp.Config.Colors.HighlightColor); }

  // Cells from..Width of the field written again from the working text.
  void WriteFrom(int from) {
    if (from > Width) return;
    std::string cells = Text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(Width - from + 1));
    PutText(TheApp.Screen, static_cast<uint8_t>(Column + from - 1), Row, cells, Attr());
  }

  // The hardware cursor goes to the absolute cell of the position, whatever the current window.
  void PlaceCursor() {
    Platform& host = TheApp.Host;
    int x = Column + Pos - 1, y = Row;
    TextWindow& win = host.Window();
    int left = (win.WindowTopLeft & 0xFF) + 1, top = (win.WindowTopLeft >> 8) + 1;
    int right = (win.WindowBottomRight & 0xFF) + 1, bottom = (win.WindowBottomRight >> 8) + 1;
    if (x >= left && x <= right && y >= top && y <= bottom) {
      host.GotoXY(static_cast<uint8_t>(x - left + 1), static_cast<uint8_t>(y - top + 1));
      return;
    }
    const uint8_t columns = host.ScreenColumns();
    if (x < 1 || x > columns || y < 1 || y > 25) return;
    TextWindow saved = win;
    host.SetWindow(1, 1, columns, 25);
    host.GotoXY(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
    host.Window() = saved;
  }

  // The character at the position leaves; the rest of the field closes up, a blank enters last.
  void DeleteAt(int at) {
    for (int k = at; k < Width; ++k) Text[static_cast<std::size_t>(k - 1)] = Text[static_cast<std::size_t>(k)];
    Text[static_cast<std::size_t>(Width - 1)] = ' ';
  }

  void InsertAt(int at) {
    for (int k = Width; k > at; --k) Text[static_cast<std::size_t>(k - 1)] = Text[static_cast<std::size_t>(k - 2)];
    Text[static_cast<std::size_t>(at - 1)] = ' ';
  }

  void Type(uint8_t ch) {
    Text[static_cast<std::size_t>(Pos - 1)] = static_cast<char>(ch);
    PutText(TheApp.Screen, static_cast<uint8_t>(Column + Pos - 1), Row,
            std::string_view(&Text[static_cast<std::size_t>(Pos - 1)], 1), Attr());
    ++Pos;
  }
};

}  // namespace

std::string EditField(App& app, uint8_t column, uint8_t row, uint8_t width, std::string_view initial) {
  Platform& host = app.Host;
  const std::string initialText(initial.substr(0, MaxTextLength));

  ShowCursor(host);
  Edit edit{app, column, row, width, initialText};
  if (edit.Text.size() < width) edit.Text.resize(width, ' ');
  edit.PlaceCursor();
  FlushKeys(host);

  bool escaped = false;
  bool done = false;

  // The first key: a character replaces the whole text, Right or Delete start editing it.
  // A Tab here is ignored like everywhere else in the edit; the next key counts as the first.
  for (;;) {
    uint8_t key = host.ReadKey();
    if (key == KeyTab) continue;
    if (key == KeyEscape || key == KeyEnter) {
      // Nothing typed yet: both keys finish with the text as it stands, padding and all.
      done = true;
    } else if (key != 0) {
      if (width == 0) {
        Beep(host);
        break;
      }
      edit.Text.assign(width, ' ');
      edit.WriteFrom(1);
      edit.Type(key);
      edit.PlaceCursor();
    } else {
      uint8_t scan = host.ReadKey();
      if (scan == ScanRight && width >= 1) {
        edit.Pos = 2;
        edit.PlaceCursor();
      } else if (scan == ScanDelete && width >= 1) {
        edit.DeleteAt(1);
        edit.WriteFrom(1);
        edit.PlaceCursor();
      } else {
        Beep(host);
      }
    }
    break;
  }

  while (!done) {
    uint8_t key = host.ReadKey();
    bool refused = false;
    if (key == 0) {
      uint8_t scan = host.ReadKey();
      switch (scan) {
        case ScanRight:
          if (edit.Pos < width) ++edit.Pos; else refused = true;
          break;
        case ScanLeft:
          if (edit.Pos > 1) --edit.Pos; else refused = true;
          break;
        case ScanDelete:
          if (edit.Pos <= width) {
            edit.DeleteAt(edit.Pos);
            edit.WriteFrom(edit.Pos);
          } else {
            refused = true;
          }
          break;
        case ScanInsert:
          if (edit.Pos < width) {
            edit.InsertAt(edit.Pos);
            edit.WriteFrom(edit.Pos);
          } else {
            refused = true;
          }
          break;
        default:
          refused = true;
          break;
      }
    } else if (key == KeyBackspace) {
      if (edit.Pos > 1) {
        --edit.Pos;
        edit.DeleteAt(edit.Pos);
        edit.WriteFrom(1);
      } else {
        refused = true;
      }
    } else if (key == KeyTab) {
      // ignored, without a tone
    } else if (key == KeyEscape || key == KeyEnter) {
      escaped = key == KeyEscape;
      break;
    } else if (edit.Pos <= width) {
      edit.Type(key);
    } else {
      refused = true;
    }
    if (refused) Beep(host); else edit.PlaceCursor();
  }

  // Escape after editing gives back the text as it came in.
  if (escaped) edit.Text = initialText;

  PutText(app.Screen, column, row, PadText(edit.Text, width), edit.Attr());
  std::string result = edit.Text;
  while (result.size() > 1 && result.back() == ' ') result.pop_back();
  if (result != initialText) app.Run.ConfigChanged = true;
  HideCursor(host);
  return result;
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
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (number < Ceiling) number = number * base + d;
  }
  if (digits == 0) return false;
  value = negative ? -number : number;
  return true;
}

namespace {

// A number right-aligned in three columns (longer numbers keep all their digits).
std::string FormatNumber(long value) {
  std::string s = std::to_string(value);
  if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
  return s;
}

bool Accepted(int field, long value) {
  switch (field) {
    case 1:
    case 2:
      return value >= -12 && value <= 12;
    case 3:
      return value == 2 || value == 3 || value == 4 || value == 6 || value == 9;
    case 4:
      return value >= 0 && value <= 255 && !(value >= 2 && value <= 4);
    default:
      return false;
  }
}

}  // namespace

void EditSelectedField(App& app, int field, int city) {
  if (city < 1 || city > CityCount) return;
  ConfigRecord& config = app.Config;
  const uint8_t cityRow = static_cast<uint8_t>(city + 5);

  if (field == 0) {
    std::string name = EditField(app, 13, cityRow, NameLength, CityName(config, city));
    SetCityName(config, city, name);
    return;
  }

  uint8_t column, row;
  long stored;
  switch (field) {
    case 1: column = 37; row = cityRow; stored = config.LocalOffset[city - 1]; break;
    case 2: column = 60; row = cityRow; stored = config.DstOffset[city - 1]; break;
    case 3: column = 28; row = 15; stored = config.ClockCount; break;
    case 4: column = 28; row = 16; stored = config.DisplaySeconds; break;
    default: return;
  }

  std::string text = EditField(app, column, row, 3, FormatNumber(stored));
  long value = 0;
  if (ReadNumber(text, value) && Accepted(field, value)) {
    switch (field) {
      case 1: config.LocalOffset[city - 1] = static_cast<int8_t>(value); break;
      case 2: config.DstOffset[city - 1] = static_cast<int8_t>(value); break;
      case 3: config.ClockCount = static_cast<uint8_t>(value); break;
      case 4: config.DisplaySeconds = static_cast<uint8_t>(value); break;
      default: break;
    }
    stored = value;
  } else {
    Beep(app.Host);
  }
  PutText(app.Screen, column, row, FormatNumber(stored),
          static_cast<uint8_t>(app.Config.Colors.HighlightColor & 0xFF));
}

}  // namespace quorvale
