#include "setup/ColourMenu.h"

#include <cstdint>
#include <string_view>

#include "core/App.h"
#include "core/Services.h"
#include "core/Text.h"
#include "platform/PcKeys.h"
#include "screen/Popup.h"
#include "setup/Help.h"

namespace quorvale {

using namespace literals;

namespace {

// Positions of the words in the working copy (the order of the record's colour words).
enum ColourWord : int {
  Highlight = 0,
  Menu = 1,
  Screen = 2,
  Frame = 3,
  Box = 4,
  Name = 5,
  Shadow = 6,
  Clock = 7,
  Key = 8,
};

constexpr int RowCount = 8;
constexpr int ResetRow = 7;
constexpr int BackgroundRow = 6;
constexpr int BoxRow = 0;

// The word that rows 1..5 change (rows 0 and 6 have their own rules).
constexpr int RowWord[RowCount] = {Box, Name, Clock, Frame, Menu, Shadow, Menu, -1};

struct RowLabels {
  std::string_view German;
  std::string_view English;
};

constexpr RowLabels Labels[RowCount] = {
    {" Kastenfarbe       "_cp, " Box color         "_cp},
    {" Schriftfarbe      "_cp, " Cityname color    "_cp},
    {" Uhrenfarbe        "_cp, " Clock color       "_cp},
    {" Uhrenrahmenfarbe  "_cp, " Clock frame color "_cp},
    {" Menutextfarbe     "_cp, " Menu color        "_cp},
    {" Schattenfarben    "_cp, " Shadow color      "_cp},
    {" Hintergrund       "_cp, " Background color  "_cp},
    {" Farben zurücksetzen "_cp, " Reset default colors"_cp},
};
// German row 5 reads differently while it is selected.
constexpr std::string_view SelectedShadowLabel = " Schattenfarbe     "_cp;

constexpr std::string_view KeyLineGerman =
    "Auswahl mit den Cursortasten ↑↓, Änderung mit ←→ Ende mit ESC"_cp;
constexpr std::string_view KeyLineEnglish =
    " Use cursor keys ↑↓ to move, and to change ←→   ESC to Exit"_cp;
static_assert(KeyLineGerman.size() == 61 && KeyLineEnglish.size() == 59);

uint16_t Lo(uint16_t w) { return w % 16; }
uint16_t Hi(uint16_t w) { return w / 16; }


void PutRun(App& app, uint8_t x1, uint8_t x2, uint8_t y, uint8_t character, uint8_t attr) {
  const char c = static_cast<char>(character);
  for (int x = x1; x <= x2; ++x) PutText(app.Screen, static_cast<uint8_t>(x), y, std::string_view(&c, 1), attr);
}

// The preview: a window with one clock of the board in miniature, in the working colours.
void DrawPreview(App& app, const ColorArray& work, std::string_view cityName) {
  Platform& host = app.Host;
  host.Window().TextAttribute = Attribute(work[Screen]);
  host.ClearWindow();
  OpenWindow(app.Screen, 40, 5, 60, 12, 0, {}, Attribute(work[Menu]), Attribute(work[Screen]));

  const uint8_t box = Attribute(work[Box]);
  const uint8_t shadow = Attribute(work[Shadow]);
  const uint8_t frame = Attribute(work[Frame]);
  PutRun(app, 43, 56, 6, 0xDC, box);
  for (uint8_t y = 7; y <= 10; ++y) PutRun(app, 43, 56, y, 0xDB, box);
  PutRun(app, 44, 57, 11, 0xDF, shadow);
  for (uint8_t y = 8; y <= 10; ++y) PutRun(app, 57, 57, y, 0xDB, shadow);
  PutRun(app, 44, 44, 8, 0xDA, frame);
  PutRun(app, 44, 44, 10, 0xC0, frame);
  PutRun(app, 55, 55, 8, 0xBF, frame);
  PutRun(app, 55, 55, 10, 0xD9, frame);
  PutRun(app, 44, 44, 9, 0xB3, frame);
  PutRun(app, 55, 55, 9, 0xB3, frame);
  PutRun(app, 45, 54, 8, 0xC4, frame);
  PutRun(app, 45, 54, 10, 0xC4, frame);
  PutText(app.Screen, 45, 9, " 00:00:00 "_cp, Attribute(work[Clock]));
  PutText(app.Screen, 45, 7, cityName, Attribute(work[Name]));
}

void DrawRows(App& app, const ColorArray& work, int selected) {
  const bool german = app.Config.Language == 0;
  const uint8_t menu = Attribute(work[Menu]);
  PutText(app.Screen, 8, 13, german ? KeyLineGerman : KeyLineEnglish, menu);
  for (int row = 0; row < RowCount; ++row) {
    const bool isSelected = row == selected;
    std::string_view label = german ? Labels[row].German : Labels[row].English;
    if (german && isSelected && row == 5) label = SelectedShadowLabel;
    const uint8_t x = row == ResetRow ? 8 : 10;
    const uint8_t y = static_cast<uint8_t>(5 + row);
    PutText(app.Screen, x, y, label, isSelected ? Attribute(work[Highlight]) : menu);
  }
}

// Left (step -1) or Right (+1) on a row: clamp to the row's range, then restore the relations.
void ChangeRow(ColorArray& work, int row, int step) {
  if (row == ResetRow) {
    ResetColors(work);
  } else if (row == BackgroundRow) {
    uint16_t& menu = work[Menu];
    if (step < 0 && Hi(menu) > 0) menu -= 16;
    if (step > 0 && Hi(menu) < 7) menu += 16;
    // A stored word may carry the blink bit; the words rewritten here never get it.
    const uint16_t background = Hi(menu) & 7;
    for (int w : {Screen, Box, Shadow, Clock, Key})
      work[w] = static_cast<uint16_t>(background * 16 + Lo(work[w]));
  } else {
    uint16_t& word = work[RowWord[row]];
    const uint16_t top = row == BoxRow ? 7 : 15;
    if (step < 0 && Lo(word) > 0) word -= 1;
    if (step > 0 && Lo(word) < top) word += 1;
    if (row == BoxRow) {
      // A stored box colour may be 8..15; as a background it must not become the blink bit.
      const uint16_t box = Lo(work[Box]) & 7;
      work[Name] = static_cast<uint16_t>(box * 16 + Lo(work[Name]));
      work[Frame] = static_cast<uint16_t>(box * 16 + Lo(work[Frame]));
    }
  }
}

}  // namespace

void ResetColors(ColorArray& working) { working = DefaultColors; }

bool ColourMenu(App& app) {
  Platform& host = app.Host;
  ConfigRecord& config = app.Config;

  // The frame and title stay as opened, in the record's colours and language of this moment.
  const std::string_view title =
      config.Language == 0 ? " Quorvale Farbmenu "_cp : " Quorvale Change colors "_cp;
  OpenWindow(app.Screen, 6, 4, 70, 14, 0, title, Attribute(config.Colors.MenuColor),
             Attribute(config.Colors.ScreenColor));

  ColorArray work = ToArray(config.Colors);
  int selected = 1;
  bool redraw = true, leave = false, changed = false;

  while (!leave) {
    const std::string_view cityName = config.Language == 0 ? " Nirgendwo"_cp : "  Nowhere"_cp;
    if (redraw) DrawPreview(app, work, cityName);
    DrawRows(app, work, selected);

    const uint8_t key = UpperKey(WaitForKey(host));
    redraw = false;
    if (key != 0) {
      switch (key) {
        case KeyEnter:
          if (selected == ResetRow) {
            ResetColors(work);
            redraw = true;
          }
          break;
        case 'H':
          ShowHelp(app, 8);
          break;
        case 'X':
        case KeyEscape:
        case KeyCtrlC:
          leave = true;
          break;
        default:
          break;
      }
    } else {
      switch (host.ReadKey()) {
        case ScanF1:
          ShowHelp(app, 8);
          break;
        case ScanF3:
          config.Language = Toggled(config.Language);
          changed = true;
          redraw = true;
          break;
        case ScanUp:
          selected = selected == 0 ? RowCount - 1 : selected - 1;
          break;
        case ScanDown:
          selected = selected == RowCount - 1 ? 0 : selected + 1;
          break;
        case ScanLeft:
          redraw = true;
          ChangeRow(work, selected, -1);
          break;
        case ScanRight:
          redraw = true;
          ChangeRow(work, selected, +1);
          break;
        case ScanF10:
          leave = true;
          break;
        default:
          break;
      }
    }
    if (redraw || leave) CloseWindow(app.Screen);  // the preview
    FlushKeys(host);
  }

  changed = changed || work != ToArray(config.Colors);
  if (changed) {
    FromArray(config.Colors, work);
    SaveRecord(app);
  }
  CloseWindow(app.Screen);
  return changed;
}

}  // namespace quorvale
