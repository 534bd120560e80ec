/*
 * Runs the setup screen in three nested loops: the outer one draws the labels, the middle one the
 * values with the selected item highlighted, the inner one takes keys. HandleKey acts on a key and
 * sets flags that decide how far out the loops unwind. Changes go straight into the shared record,
 * so every way of leaving keeps them, Escape included. The record is saved and the display timer
 * restarted, where needed, on the way out.
 */
#include "setup/SetupMenu.h"

#include <string>
#include <string_view>

#include "core/App.h"
#include "core/Keyboard.h"
#include "core/Text.h"
#include "core/TimeBase.h"
#include "pc/PcKeys.h"
#include "screen/Popup.h"
#include "setup/ColourMenu.h"
#include "setup/FieldEditor.h"
#include "setup/Help.h"

namespace quorvale {

using namespace literals;

namespace {

// The city items of every city, then the others: the order Right and Left walk through.
constexpr int CityItems = PerCityFieldCount * CityCount;
constexpr int ReadingOrderLength = CityItems + SetupFieldCount - PerCityFieldCount;

// City items come first, row by row: the local offset of city 2 has index (2 - 1) * 3 + 1 = 4.
// AtReadingIndex undoes this: 4 % 3 = 1 is the field, 4 / 3 + 1 = 2 the city.
int ReadingIndex(SetupSelection s) {
  if (EntryOf(s.Field).PerCity) return (s.City - 1) * PerCityFieldCount + s.Field;
  return CityItems + (s.Field - PerCityFieldCount);
}

SetupSelection AtReadingIndex(int index, int city) {
  if (index < CityItems)
    return {static_cast<SetupField>(index % PerCityFieldCount), index / PerCityFieldCount + 1};
  // These items belong to no city; the caller's city is passed through so that the selection keeps
  // a valid one.
  return {static_cast<SetupField>(PerCityFieldCount + index - CityItems), city};
}

// Only NeedRefresh ends the key loop, and the other two flags are looked at after that. Code that
// sets NeedRedraw or LeaveMenu must therefore set NeedRefresh too if it is to take effect at once.
struct Menu {
  const MenuContext& Context;
  SetupSelection Selected;
  uint8_t EntryLanguage = 0;
  bool NeedRedraw = false;
  bool NeedRefresh = false;
  bool LeaveMenu = false;

  ConfigRecord& Config() { return Context.Config; }
  bool German() { return Config().Language == 0; }
  uint8_t MenuAttr() { return Attribute(Config().Colors.MenuColor); }

  void Put(uint8_t x, uint8_t y, std::string_view text) {
    PutText(Context.Screen, x, y, text, MenuAttr());
  }
  void PutKey(uint8_t x, std::string_view name) {
    PutText(Context.Screen, x, 19, name, Attribute(Config().Colors.KeyColor));
  }

  void DrawLabels();
  void DrawValues();
  void HandleKey(uint8_t key);
  void Help();
  void SwitchLanguage();
  void Colours();
  void Leave() {
    LeaveMenu = true;
    NeedRefresh = true;
  }
};

void Menu::DrawLabels() {
  EmulatedPc& pc = Context.Screen.Pc;
  pc.Window().TextAttribute = Attribute(Config().Colors.ScreenColor);
  // Clearing wipes the values as well, so DrawValues has to follow.
  pc.ClearWindow();

  Put(8, 3, "Quorvale  1.1   ");
  if (German()) {
    Put(13, 5, "Stadtname");
    Put(31, 5, "Ortszeit-Offset");
    Put(52, 5, "Sommerzeit-Offset    ");
    if (Context.Time.DstActive) Put(70, 5, "√"_cp);
  } else {
    Put(13, 5, "Location ");
    Put(31, 5, "Local time offset");
    Put(50, 5, "Daylight saving time offset");
    // The heading fills columns 50 to 76, so the mark goes one row lower, to the right of city 1's
    // offset in columns 60 to 62.
    if (Context.Time.DstActive) Put(70, 6, "[active]");
  }
  for (int i = 1; i <= CityCount; ++i) Put(9, static_cast<uint8_t>(5 + i), RightAligned(i, 2));

  if (German()) {
    Put(10, 15, "Anzeigeanzahl    :       [2,3,4,6,9]");
    Put(10, 16, "Anzeigedauer     :       [0=warten auf Taste, 5-255 Sekunden]");
    Put(10, 17, "Startbild löschen:"_cp);
    Put(8, 18, "Feldauswahl mit cursor \x18\x19\x1A\x1B, <ENTER> = Eintrag editieren");
    Put(8, 19, "<  > Hilfe  <  > Sprache  <  > Farbmenü    <   > Speichern und Ende"_cp);
    PutKey(9, "F1");
    PutKey(21, "F3");
    PutKey(35, "F4");
    PutKey(52, "F10");
  } else {
    Put(10, 15, "Display how many :    [2,3,4,6,9]");
    Put(10, 16, "Display how long :    [0=press key to end programme, 5-255 seconds]");
    Put(10, 17, "Clear screen     :");
    Put(8, 18, "Use cursor keys \x18\x19\x1A\x1B to move around, <ENTER> = edit entry");
    // DrawValues writes over the words after the brackets, so they must stand where SetupFields
    // puts them: Language starts at 8 + 16 = 24, its EnglishColumn. The blanks inside the brackets
    // take the key names.
    Put(8, 19, "<  > Help  <  > Language  <  > Change colors   <   > Save and Exit");
    PutKey(9, "F1");
    PutKey(20, "F3");
    PutKey(35, "F4");
    PutKey(56, "F10");
  }
}

// Every item in the reading order: the city rows, then the items below them.
void Menu::DrawValues() {
  const ConfigRecord& config = Config();
  const uint8_t menu = MenuAttr();
  const uint8_t highlight = Attribute(config.Colors.HighlightColor);
  const bool german = German();
  auto put = [&](const SetupFieldEntry& field, int city) {
    const bool selected = Selected.Field == field.Id && (!field.PerCity || Selected.City == city);
    const ScreenPos at = FieldCell(field, city, german);
    PutText(Context.Screen, at.Column, at.Row, FieldShown(field, config, city),
            selected ? highlight : menu);
  };
  for (int city = 1; city <= CityCount; ++city)
    for (const SetupFieldEntry& field : SetupFields)
      if (field.PerCity) put(field, city);
  // The Read functions of these items ignore the city; a city item would turn this 0 into index
  // -1.
  for (const SetupFieldEntry& field : SetupFields)
    if (!field.PerCity) put(field, 0);
}

void Menu::Help() {
  const uint8_t before = Config().Language;
  // Topic 0 is the general page, so fields 0 to 8 become topics 1 to 9.
  ShowHelp(Context, static_cast<uint8_t>(Selected.Field + 1));
  if (Config().Language != before) {
    NeedRedraw = true;
    NeedRefresh = true;
  }
}

void Menu::SwitchLanguage() {
  // ConfigChanged is left alone here: SetupMenu compares the language with EntryLanguage on
  // leaving, so switching twice causes no save by itself.
  Config().Language = Toggled(Config().Language);
  NeedRedraw = true;
  NeedRefresh = true;
}

void Menu::Colours() {
  NeedRefresh = ColourMenu(Context);
  NeedRedraw = true;
  Context.Run.ConfigChanged = true;
}

void Menu::HandleKey(uint8_t key) {
  Host& host = Context.Host;
  if (key != 0) {
    key = UpperKey(key);
    switch (key) {
      case KeyEnter:
        switch (Selected.Field) {
          case CityNameField:
          case LocalOffsetField:
          case DstOffsetField:
          case ClockCountField:
          case DisplaySecondsField:
            EditSelectedField(EditorOf(Context), Selected.Field, Selected.City);
            break;
          case ClearScreenField:
            Config().ClearScreen = Toggled(Config().ClearScreen);
            Context.Run.ConfigChanged = true;
            NeedRefresh = true;
            break;
          case LanguageField: SwitchLanguage(); break;
          case ColourMenuField: Colours(); break;
          case SaveExitField: Leave(); break;
        }
        break;
      case 'H': Help(); break;
      case 'S':
      case 'X':
      case KeySpace:
      case KeyEscape:
      case KeyCtrlC: Leave(); break;
      case KeyTab:
        Selected = MoveSelection(Selected, ScanRight);
        NeedRefresh = true;
        break;
      default: break;
    }
    return;
  }

  // A key of 0 announces an extended key, whose scan code is read next. It must be fetched here,
  // before SetupMenu flushes the keys.
  const uint8_t scan = host.ReadKey();
  switch (scan) {
    case ScanF1: Help(); break;
    case ScanF3: SwitchLanguage(); break;
    case ScanF4: Colours(); break;
    case ScanF10: Leave(); break;
    case ScanUp:
    case ScanDown:
    case ScanLeft:
    case ScanRight:
      Selected = MoveSelection(Selected, scan);
      NeedRefresh = true;
      break;
    default: break;
  }
}

}  // namespace

SetupSelection MoveSelection(SetupSelection from, uint8_t scan) {
  const bool inTable = EntryOf(from.Field).PerCity;
  switch (scan) {
    case ScanRight: return AtReadingIndex((ReadingIndex(from) + 1) % ReadingOrderLength, from.City);
    case ScanLeft:
      // Adding the length less 1 steps back without a negative index, for which % would give -1:
      // from index 0 it leads to the last item, SaveExitField.
      return AtReadingIndex((ReadingIndex(from) + ReadingOrderLength - 1) % ReadingOrderLength,
                            from.City);
    case ScanDown:
      if (inTable)
        return from.City < CityCount ? SetupSelection{from.Field, from.City + 1}
                                     : SetupSelection{ClockCountField, from.City};
      if (from.Field == SaveExitField) return {CityNameField, 1};
      return {static_cast<SetupField>(from.Field + 1), from.City};
    case ScanUp:
      if (inTable)
        return from.City > 1 ? SetupSelection{from.Field, from.City - 1}
                             : SetupSelection{SaveExitField, from.City};
      // The column is not remembered: Down from an offset of the last city and then Up ends on
      // that city's name.
      if (from.Field == ClockCountField) return {CityNameField, CityCount};
      return {static_cast<SetupField>(from.Field - 1), from.City};
    default: return from;
  }
}

void SetupMenu(const MenuContext& context) {
  Host& host = context.Host;
  ConfigRecord& config = context.Config;
  const ColorWords& colors = config.Colors;
  OpenWindow(context.Screen, 5, 2, 78, 20, 0, " Quorvale Setup ",
             static_cast<uint8_t>(colors.MenuColor & 0xFF),
             static_cast<uint8_t>(colors.ScreenColor & 0xFF));

  Menu menu{context, {}, config.Language};
  do {
    menu.NeedRedraw = false;
    menu.DrawLabels();
    do {
      menu.NeedRefresh = false;
      menu.DrawValues();
      host.Delay(1);
      FlushKeys(host);
      do {
        menu.HandleKey(WaitForKey(host));
        FlushKeys(host);
      } while (!menu.NeedRefresh);
    } while (!menu.NeedRedraw && !menu.LeaveMenu);
  } while (!menu.LeaveMenu);

  // ConfigChanged may already have been set when the menu opened; the record is then saved even if
  // nothing was changed here.
  if (config.Language != menu.EntryLanguage || context.Run.ConfigChanged)
    SaveRecord(context.Store, config);
  // With 0 the board waits for a key, so there is no duration to start afresh.
  if (config.DisplaySeconds > 0) RestartDisplayTimer(context.Time, host);
  CloseWindow(context.Screen);
}

}  // namespace quorvale
