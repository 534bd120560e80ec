#include "setup/ColourMenu.h"

#include <cstdint>
#include <string_view>

#include "core/App.h"
#include "core/Keyboard.h"
#include "core/Text.h"
#include "pc/PcKeys.h"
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

// The word that each row's Left and Right change: rows 0..5 its foreground (row 0, the box, also
// gives its colour to the name's and the frame's background), row 6 the menu word's background,
// which the screen, box, shadow, clock and key words take; row 7 resets them all.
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

// The two nibbles of a colour word's attribute.
uint16_t Foreground(uint16_t word) { return word % 16; }
uint16_t Background(uint16_t word) { return word / 16; }

void PutRun(TextScreen& screen, uint8_t x1, uint8_t x2, uint8_t y, uint8_t character,
            uint8_t attr) {
  const char c = static_cast<char>(character);
  for (int x = x1; x <= x2; ++x)
    PutText(screen, static_cast<uint8_t>(x), y, std::string_view(&c, 1), attr);
}

// Left (step -1) or Right (+1) on a row: clamp to the row's range, then restore the relations.
void ChangeRow(ColorArray& work, int row, int step) {
  auto word = [&work](int w) -> uint16_t& { return work[static_cast<std::size_t>(w)]; };
  if (row == ResetRow) {
    ResetColors(work);
  } else if (row == BackgroundRow) {
    uint16_t& menu = work[Menu];
    if (step < 0 && Background(menu) > 0) menu -= 16;
    if (step > 0 && Background(menu) < 7) menu += 16;
    // A stored word may carry the blink bit; the words rewritten here never get it.
    const uint16_t background = Background(menu) & 7;
    for (int w : {Screen, Box, Shadow, Clock, Key})
      word(w) = static_cast<uint16_t>(background * 16 + Foreground(word(w)));
  } else {
    uint16_t& changed = word(RowWord[row]);
    const uint16_t top = row == BoxRow ? 7 : 15;
    if (step < 0 && Foreground(changed) > 0) changed -= 1;
    if (step > 0 && Foreground(changed) < top) changed += 1;
    if (row == BoxRow) {
      // A stored box colour may be 8..15; as a background it must not become the blink bit.
      const uint16_t box = Foreground(work[Box]) & 7;
      work[Name] = static_cast<uint16_t>(box * 16 + Foreground(work[Name]));
      work[Frame] = static_cast<uint16_t>(box * 16 + Foreground(work[Frame]));
    }
  }
}

// One run of the menu: the working copy of the colours, the selected row and what the last
// key asks for.
struct MenuState {
  const MenuContext& Context;
  ColorArray Work;
  int Selected = 1;
  bool NeedRedraw = true;  // the preview shows colours that changed
  bool LeaveMenu = false;
  bool Changed = false;  // the language was switched; changed colours are found on leaving

  ConfigRecord& Config() { return Context.Config; }
  bool German() { return Config().Language == 0; }

  void Open();
  void Draw();
  void DrawPreview();
  void DrawRows();
  void HandleKey(uint8_t key);
  void HandleExtendedKey(uint8_t scan);
  void Help() { ShowHelp(Context, 8); }
  void Leave() { LeaveMenu = true; }
  bool Close();
};

// The frame and title stay as opened, in the record's colours and language of this moment.
void MenuState::Open() {
  const std::string_view title =
      German() ? " Quorvale Farbmenu "_cp : " Quorvale Change colors "_cp;
  OpenWindow(Context.Screen, 6, 4, 70, 14, 0, title, Attribute(Config().Colors.MenuColor),
             Attribute(Config().Colors.ScreenColor));
}

void MenuState::Draw() {
  if (NeedRedraw) DrawPreview();
  DrawRows();
}

// The preview: a window with one clock of the board in miniature, in the working colours.
void MenuState::DrawPreview() {
  const std::string_view cityName = German() ? " Nirgendwo"_cp : "  Nowhere"_cp;
  TextScreen& screen = Context.Screen;
  EmulatedPc& pc = screen.Pc;
  pc.Window().TextAttribute = Attribute(Work[Screen]);
  pc.ClearWindow();
  OpenWindow(screen, 40, 5, 60, 12, 0, {}, Attribute(Work[Menu]), Attribute(Work[Screen]));

  const uint8_t box = Attribute(Work[Box]);
  const uint8_t shadow = Attribute(Work[Shadow]);
  const uint8_t frame = Attribute(Work[Frame]);
  PutRun(screen, 43, 56, 6, 0xDC, box);
  for (uint8_t y = 7; y <= 10; ++y) PutRun(screen, 43, 56, y, 0xDB, box);
  PutRun(screen, 44, 57, 11, 0xDF, shadow);
  for (uint8_t y = 8; y <= 10; ++y) PutRun(screen, 57, 57, y, 0xDB, shadow);
  PutRun(screen, 44, 44, 8, 0xDA, frame);
  PutRun(screen, 44, 44, 10, 0xC0, frame);
  PutRun(screen, 55, 55, 8, 0xBF, frame);
  PutRun(screen, 55, 55, 10, 0xD9, frame);
  PutRun(screen, 44, 44, 9, 0xB3, frame);
  PutRun(screen, 55, 55, 9, 0xB3, frame);
  PutRun(screen, 45, 54, 8, 0xC4, frame);
  PutRun(screen, 45, 54, 10, 0xC4, frame);
  PutText(screen, 45, 9, " 00:00:00 "_cp, Attribute(Work[Clock]));
  PutText(screen, 45, 7, cityName, Attribute(Work[Name]));
}

void MenuState::DrawRows() {
  const bool german = German();
  const uint8_t menu = Attribute(Work[Menu]);
  PutText(Context.Screen, 8, 13, german ? KeyLineGerman : KeyLineEnglish, menu);
  for (int row = 0; row < RowCount; ++row) {
    const bool isSelected = row == Selected;
    std::string_view label = german ? Labels[row].German : Labels[row].English;
    if (german && isSelected && row == 5) label = SelectedShadowLabel;
    const uint8_t x = row == ResetRow ? 8 : 10;
    const uint8_t y = static_cast<uint8_t>(5 + row);
    PutText(Context.Screen, x, y, label, isSelected ? Attribute(Work[Highlight]) : menu);
  }
}

void MenuState::HandleKey(uint8_t key) {
  NeedRedraw = false;
  switch (key) {
    case 0: HandleExtendedKey(Context.Host.ReadKey()); break;
    case KeyEnter:
      if (Selected == ResetRow) {
        ResetColors(Work);
        NeedRedraw = true;
      }
      break;
    case 'H': Help(); break;
    case 'X':
    case KeyEscape:
    case KeyCtrlC: Leave(); break;
    default: break;
  }
}

void MenuState::HandleExtendedKey(uint8_t scan) {
  switch (scan) {
    case ScanF1: Help(); break;
    case ScanF3:
      Config().Language = Toggled(Config().Language);
      Changed = true;
      NeedRedraw = true;
      break;
    case ScanUp: Selected = Selected == 0 ? RowCount - 1 : Selected - 1; break;
    case ScanDown: Selected = Selected == RowCount - 1 ? 0 : Selected + 1; break;
    case ScanLeft:
      NeedRedraw = true;
      ChangeRow(Work, Selected, -1);
      break;
    case ScanRight:
      NeedRedraw = true;
      ChangeRow(Work, Selected, +1);
      break;
    case ScanF10: Leave(); break;
    default: break;
  }
}

// Changed colours or language are saved; true when that happened.
bool MenuState::Close() {
  Changed = Changed || Work != ToArray(Config().Colors);
  if (Changed) {
    FromArray(Config().Colors, Work);
    SaveRecord(Context.Store, Config());
  }
  CloseWindow(Context.Screen);
  return Changed;
}

}  // namespace

void ResetColors(ColorArray& working) { working = DefaultColors; }

bool ColourMenu(const MenuContext& context) {
  MenuState menu{context, ToArray(context.Config.Colors)};
  menu.Open();
  while (!menu.LeaveMenu) {
    menu.Draw();
    menu.HandleKey(UpperKey(WaitForKey(context.Host)));
    if (menu.NeedRedraw || menu.LeaveMenu) CloseWindow(context.Screen);  // the preview
    // Leaving, the caller discards the keys as soon as it is back: a discard here would show
    // the menu without its preview on the way.
    if (!menu.LeaveMenu) FlushKeys(context.Host);
  }
  return menu.Close();
}

}  // namespace quorvale
