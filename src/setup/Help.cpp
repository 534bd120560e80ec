/*
 * Shows one help topic at a time in a popup window, in the language the record holds at that
 * moment, and waits for a key to decide what comes next. The texts are constant tables: a topic
 * number and the language pick a page, which refers to its lines and key names without copying
 * them. ShowHelp runs a loop in which DrawHelpPage opens the window and fills it, one key is
 * handled, and the window is closed again. Language and colours are taken from the live record on
 * each pass, so a change made by a key or in a menu opened from here appears with the next
 * drawing. From topic 0 the setup and colour menus can be entered while the help window stays open
 * beneath them.
 */
#include "setup/Help.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/Keyboard.h"
#include "core/Text.h"
#include "pc/PcKeys.h"
#include "screen/Popup.h"
#include "setup/ColourMenu.h"
#include "setup/SetupMenu.h"

namespace quorvale {

using namespace literals;

namespace {

// One line of a help screen. With WithName the line is Text, the program name in capitals,
// then Rest, written as one string.
struct HelpLine {
  // Column and Row are screen cells counted from 1, not positions inside the page's window: topic
  // 9 writes to row 21 although its window is five rows high (20..24).
  uint8_t Column;
  uint8_t Row;
  std::string_view Text;
  // When false, Text is written alone and Rest is ignored.
  bool WithName = false;
  std::string_view Rest = {};
};

// A key name written into the blanks of a "<  >" gap, in KeyColor.
struct HelpKey {
  // The cell of the first blank, one to the right of the "<". The gap holds two characters, which
  // a name such as F2 fills exactly.
  uint8_t Column;
  uint8_t Row;
  std::string_view Name;
};

// Ties a window to its contents. The two languages of a topic may use different corners, since a
// page's window is closed before the next one is opened.
struct HelpPage {
  // Corners in screen cells, the same coordinates as the lines use. Nothing computes them from the
  // text, so longer or additional lines need the corners adjusted by hand to keep the frame clear.
  uint8_t X1, Y1, X2, Y2;
  std::string_view Title;
  // A view of one of the constant arrays above the page table; the arrays have static storage, so
  // the view stays valid for the whole run.
  std::span<const HelpLine> Lines;
  // Left empty by the pages of topics 1 to 9, for which the key loop in DrawHelpPage then does
  // nothing.
  std::span<const HelpKey> Keys = {};
};

// Kept in mixed case and put into capitals when a line is built. Its length shifts the Rest of
// each line that has WithName set.
constexpr std::string_view ProgramName = "Quorvale"_cp;

// --- topic 0: the program in general ---

constexpr HelpLine General0[] = {
    {8, 4, "Quorvale  1.1   "_cp},
    {9, 6, ""_cp, true, " zeigt laufend die Ortszeit verschiedener Städte"_cp},
    {9, 7, "der ganzen Welt an. Die Städtenamen und ihre Zeitver-"_cp},
    {9, 8, "schiebungen sind frei konfigurierbar."_cp},
    {9, 9, "Gleichzeitig können wahlweise 2, 3, 4, 6 oder 9 Orte"_cp},
    {9, 10, "angezeigt werden."_cp},
    {9, 11, "Mit dem Parameter /T und einer Uhrzeit kann eine andere"_cp},
    {9, 12, "Zeit als die Systemzeit für den Zeitoffset 0 benutzt werden."_cp},
    {9, 13, "Beispiel: "_cp, true, " /T12:00:00  nimmt Mittags 12 Uhr als"_cp},
    {9, 14, "Systemzeit an."_cp},
    {9, 16, "Konfigurieren Sie über das Setup-Menü mit <  >, wählen Sie"_cp},
    {9, 17, "die Sprache mit <  > und die Farben mit <  >."_cp},
    {9, 18, "Dort erhalten Sie mit <  > weitere Hilfen."_cp},
};
// Positions are counted by hand from the lines above. In row 16 the text starts at column 9 and
// "<" is its 43rd character, so it stands in column 51 and F2 goes to 52. The count works because
// "_cp" text holds one byte per character, umlauts included.
constexpr HelpKey GeneralKeys0[] = {
    {52, 16, "F2"_cp}, {26, 17, "F3"_cp}, {50, 17, "F4"_cp}, {32, 18, "F1"_cp}};

// The name sits in rows 6 and 13 here, while the key gaps are in rows 16 to 18, so a program name
// of another length would not move the gaps.
constexpr HelpLine General1[] = {
    {8, 4, "Quorvale  1.1   "_cp},
    {9, 6, ""_cp, true, " continuously displays the local time of various cities"_cp},
    {9, 7, "all over the world. The names of these cities, as well as the"_cp},
    {9, 8, "differences in their local time to your local time, can be"_cp},
    {9, 9, "changed according to your needs or preferences. Either 2, 3, 4, "_cp},
    {9, 10, "6, or 9 locations can be displayed simultaneously."_cp},
    {9, 11, "The commandline parameter /T followed by a user-defined time,"_cp},
    {9, 12, "allows you to specify a time different from your system's time"_cp},
    {9, 13, "to be used as the offset 0. Example: "_cp, true, " /T15:00:00 means"_cp},
    {9, 14, "that the programme assumes that wherever you are it is 3pm now."_cp},
    {9, 16, "Configuration: press <  > to enter the setup menu,"_cp},
    {9, 17, "<  > to change the languange and <  > to change colors."_cp},
    {9, 18, "More helpscreens are available by pressing <  >."_cp},
};
// Rewording a line in front of a gap means moving its key: one letter less before the second gap
// of row 17 would put F4 at column 42 instead of 43.
constexpr HelpKey GeneralKeys1[] = {
    {31, 16, "F2"_cp}, {10, 17, "F3"_cp}, {43, 17, "F4"_cp}, {53, 18, "F1"_cp}};

// --- topic 1: city name ---

constexpr HelpLine CityName0[] = {
    {3, 8, "Geben Sie hier nach ENTER den gewünschten Städtenamen ein."_cp},
    {3, 9, "Es stehen Ihnen maximal 20 Zeichen zur Verfügung."_cp},
    {3, 10, "Die Größe der Anzeigen hängt von der Länge der angezeigten"_cp},
    {3, 11, "Namen ab."_cp},
    {3, 13, "Siehe auch unter Anzeigeanzahl."_cp},
};
constexpr HelpLine CityName1[] = {
    {3, 8, "Press <ENTER> to edit the current entry. The names of the"_cp},
    {3, 9, "cities must not contain more than 20 characters."_cp},
    {3, 10, "The actual size of the displayed \"clocks\" will vary,"_cp},
    {3, 11, "depending on the city with the number of characters"_cp},
    {3, 12, "comprising the city name."_cp},
    {3, 13, "Please refer also to \"Display how many\""_cp},
};

// --- topic 2: local-time offset ---

constexpr HelpLine LocalOffset0[] = {
    {15, 8, "Geben Sie hier nach ENTER die Zeitverschiebung zu ihrer"_cp},
    {15, 9, "Systemzeit ein. Die Zeitanzeige wird aus der Systemzeit"_cp},
    {15, 10, "der Echtzeituhr des Computers berechnet."_cp},
    {15, 11, "Ein Wert von 0 (Null) bedeutet die gleiche Zeit wie auf"_cp},
    {15, 12, "Ihrem Rechner (bzw. der mit /T angegebenen Zeit)."_cp},
    {15, 14, "Hier sind nur Eingaben von ± 12 gültig."_cp},
};
constexpr HelpLine LocalOffset1[] = {
    {9, 8, "Press <ENTER> to edit the current entry. The value entered in this"_cp},
    {9, 9, "field is used (and needed!) to correctly calculate the time "_cp},
    {9, 10, "difference between your local time (i.e. your computer's real time"_cp},
    {9, 11, "clock) and the time of the desired location."_cp},
    {9, 12, "A value of 0 (zero) means to use your computer's real time clock"_cp},
    {9, 13, "(or the time you entered via the commandline parameter /T) for this"_cp},
    {9, 14, "city."_cp},
    {9, 15, "You may only enter values between -12 and 12."_cp},
};

// --- topic 3: daylight-saving offset ---

constexpr HelpLine DstOffset0[] = {
    {12, 8, "Manche Staaten haben im Sommer eine besondere Zeitverschiebung,"_cp},
    {12, 9, "die sogenannte Sommerzeit."_cp},
    {12, 11, "In Deutschland gilt zB. in den Sommermonaten eine Zeitverschiebung"_cp},
    {12, 12, "um eine Stunde, d.h. MEZ+1 (MEZ=Mitteleuropäische Zeit). Wenn Sie"_cp},
    {12, 13, "Ihre Systemuhr nach dieser Zeit umstellen, müssen Sie hier -1"_cp},
    {12, 14, "eintragen, damit automatisch immer mit der exakten MEZ gerechnet"_cp},
    {12, 15, "wird. Die Sommerzeit wird in diesem Fall für die weitere Berechnung"_cp},
    {12, 16, "kompensiert."_cp},
    {12, 17, "Falls Sie in einem Staat ohne Sommerzeit wohnen, müssten Sie für"_cp},
    {12, 18, "einen Ort in Deutschland einen Sommerzeit-Offset von +1 eingeben."_cp},
    {12, 19, "Bei aktiver Sommerzeit wird ein √ angezeigt."_cp},
    {12, 20, "Hier sind nur Eingaben von ± 12  gültig."_cp},
};
// This text ends in row 18, the German one in row 20, hence the page's lower edge at 19 instead of
// 21. A further line here needs that edge moved too.
constexpr HelpLine DstOffset1[] = {
    {12, 8, "In summer some countries change their local times to the socalled"_cp},
    {12, 9, "\"daylight saving time\", sometimes also referred to as \"summertime\"."_cp},
    {12, 11, "E.g. here in Germany we \"lose\" one hour when summer begins because"_cp},
    {12, 12, "all the clocks are changed from CET (Central European Time) to CEDT"_cp},
    {12, 13, "(Central European Daylight saving Time), which is CET+1. In case"_cp},
    {12, 14, "you live in Germany and want to go on using CET instead of CEDT,"_cp},
    {12, 15, "a value of -1 must be entered in this field. If you live somewhere"_cp},
    {12, 16, "else and want to get the current time in Germany during summer,"_cp},
    {12, 17, "you must enter a value of +1 to compensate for this \"loss\"."_cp},
    {12, 18, "You may only enter values between -12 and +12."_cp},
};

// --- topic 4: number of clocks ---

constexpr HelpLine ClockCount0[] = {
    {9, 18, "Quorvale kann je nach Wunsch unterschiedlich viele Uhren"_cp},
    {9, 19, "anzeigen. Geben Sie hier einfach die gewünschte Anzahl ein."_cp},
    {9, 20, "Hier sind nur Eingaben von 2,3,4,6 und 9 gültig."_cp},
};
// Row 17 is the first row inside the frame, whose top edge is row 16; the German text leaves that
// row blank.
constexpr HelpLine ClockCount1[] = {
    {9, 17, "Well, this is exactly what you think it is... (grin!)"_cp},
    {9, 19, "If you don't want all nine locations to be displayed, you just have"_cp},
    {9, 20, "to enter the number of \"clocks\" you want to appear on the screen."_cp},
    {9, 21, "However, you can only choose one of the following values: 2,3,4,6,9."_cp},
};

// --- topic 5: display duration ---

constexpr HelpLine DisplaySeconds0[] = {
    {9, 19, "Wenn Sie Die Anzeigedauer nach einem Programmaufruf automatisch"_cp},
    {9, 20, "begrenzen wollen, können Sie diese Zeit hier in Sekunden eintragen."_cp},
    {9, 21, "Bei 0 wartet das Programm auf einen Tastendruck (incl. Maustaste)."_cp},
    {9, 23, "Hier sind nur Eingaben von 0 und 5-255 gültig."_cp},
};
// With the name inserted the first line has 12 + 8 + 48 = 68 characters and ends in column 76,
// close to the page's right edge at 78. A longer program name has little room here.
constexpr HelpLine DisplaySeconds1[] = {
    {9, 19, "If you want "_cp, true, " to display the clocks only for a limited period"_cp},
    {9, 20, "of time, you can enter the number of seconds here."_cp},
    {9, 21, "If you specify 0 (zero), the programme will display the clocks until"_cp},
    {9, 22, "a key (or mouse button) is pressed."_cp},
    {9, 23, "You may enter only a value of 0 or values between 5 and 255."_cp},
};

// --- topic 6: clear screen at start ---

constexpr HelpLine ClearScreen0[] = {
    {9, 20, "Wählen Sie hier, ob der Bildschirm beim Programmstart gelöscht"_cp},
    {9, 21, "werden soll, oder der Hintergrund unverändert bleibt."_cp},
};
constexpr HelpLine ClearScreen1[] = {
    {9, 20, "\"Yes\" means that the screen will be cleared when the programme"_cp},
    {9, 21, "starts, \"No\" will not clean the screen."_cp},
};

// --- topic 7: language ---

constexpr HelpLine Language0[] = {
    {9, 21, "Hier können Sie zwischen den im Programm implementierten"_cp},
    {9, 22, "Sprachen Deutsch und Englisch wählen."_cp},
    {9, 23, "Auch diese Wahl wird dauerhaft im Programm gespeichert."_cp},
};
constexpr HelpLine Language1[] = {
    {9, 21, "You can choose either German or English as the language to be"_cp},
    {9, 22, "used in the Setup Menu and in the Online Help Screens."_cp},
    {9, 23, "Your choice will also be permanently stored in the programme."_cp},
};

// --- topic 8: colour menu ---

constexpr HelpLine Colours0[] = {
    {19, 21, "Im Farbmenü können Sie die wichtigsten Farben mit"_cp},
    {19, 22, "den Cursortasten nach Ihren Wünschen ändern."_cp},
};
// These lines have up to 69 characters. Starting at column 19 like the German text, the first
// would run to column 87, beyond an 80-column screen, so text and window begin ten columns further
// left.
constexpr HelpLine Colours1[] = {
    {9, 21, "If you don't like the colors the clocks are displayed in, here's your"_cp},
    {9, 22, "chance to replace them with others which are more to your liking..."_cp},
};

// --- topic 9: save and exit ---

constexpr HelpLine SaveExit0[] = {
    {29, 21, "Mit <F10> oder <ESC> wird das Setupmenü verlassen."_cp},
    {29, 22, "Alle Änderungen werden in's Programm geschrieben"_cp},
    {29, 23, "und eventuell die Anzeige geändert."_cp},
};
constexpr HelpLine SaveExit1[] = {
    {28, 21, "By pressing <F10> or <ESC> you will leave the Setup"_cp},
    {28, 22, "Menu and the \"clocks\" are displayed again."_cp},
    {28, 23, "All changes are written to the progamme."_cp},
};

// Per topic: the German page, then the English one.
constexpr std::array<std::array<HelpPage, 2>, 10> HelpPages = {{
    {{{6, 3, 72, 19, " Quorvale  Hilfe "_cp, General0, GeneralKeys0},
      {6, 3, 74, 19, " Quorvale  help "_cp, General1, GeneralKeys1}}},
    {{{1, 6, 62, 14, " [Stadtname]  Hilfe "_cp, CityName0},
      {1, 6, 61, 14, " [Location] help "_cp, CityName1}}},
    {{{13, 6, 71, 15, " [Ortszeit-Offset]  Hilfe "_cp, LocalOffset0},
      {7, 6, 77, 16, " [local time offset] help "_cp, LocalOffset1}}},
    {{{10, 6, 80, 21, " [Sommerzeit-Offset]  Hilfe "_cp, DstOffset0},
      {10, 6, 80, 19, " [Daylight saving time offset] help "_cp, DstOffset1}}},
    {{{7, 16, 69, 21, " [Anzeigeanzahl] Hilfe "_cp, ClockCount0},
      {7, 16, 78, 22, " [Display how many]  help "_cp, ClockCount1}}},
    {{{7, 17, 77, 24, " [Anzeigedauer] Hilfe "_cp, DisplaySeconds0},
      {7, 17, 78, 24, " [Display how long]  help "_cp, DisplaySeconds1}}},
    {{{7, 18, 72, 22, " [Startbildschirm löschen]  Hilfe "_cp, ClearScreen0},
      {7, 18, 72, 22, " [Clear screen]  help "_cp, ClearScreen1}}},
    {{{7, 20, 66, 24, " [Spracheinstellung]  Hilfe "_cp, Language0},
      {7, 20, 74, 24, " [Language selection] help "_cp, Language1}}},
    {{{17, 20, 69, 23, " [Farbmenü]  Hilfe "_cp, Colours0},
      {7, 20, 79, 23, " [Change colors]  help "_cp, Colours1}}},
    {{{27, 20, 80, 24, " [Speichern und Ende]  Hilfe "_cp, SaveExit0},
      {26, 20, 80, 24, " [Save and Exit]  help "_cp, SaveExit1}}},
}};

// Opens the page's window and leaves it open: the caller owes one CloseWindow for each call.
void DrawHelpPage(TextScreen& screen, const ColorWords& colors, const HelpPage& page) {
  const uint8_t menu = Attribute(colors.MenuColor);
  const uint8_t frame = Attribute(colors.ScreenColor);
  const uint8_t key = Attribute(colors.KeyColor);
  OpenWindow(screen, page.X1, page.Y1, page.X2, page.Y2, 0, page.Title, menu, frame);
  for (const HelpLine& line : page.Lines) {
    // A copy is needed because the tables are constant and the name has to be inserted.
    std::string text(line.Text);
    if (line.WithName) {
      // For Text "Beispiel: " at column 9 the name starts at column 19 and Rest follows at column
      // 27.
      text += UpperText(ProgramName);
      text += line.Rest;
    }
    PutText(screen, line.Column, line.Row, text, menu);
  }
  // Has to come after the lines, whose blanks in the gaps would otherwise overwrite the key names.
  for (const HelpKey& k : page.Keys) PutText(screen, k.Column, k.Row, k.Name, key);
}

}  // namespace

// Returns once a key closes the page. Menus opened from here run inside the call, and the colour
// menu can in turn call ShowHelp with topic 8, so calls may nest.
void ShowHelp(const MenuContext& context, uint8_t topic) {
  // Only the ten topics exist; anything else opens (and so closes) nothing.
  if (topic >= HelpPages.size()) return;

  Host& host = context.Host;
  // A reference to the live record, not a copy: that is how changes from F3 or the menus reach the
  // next pass.
  ConfigRecord& config = context.Config;
  bool leave = false;
  while (!leave) {
    // Index 0 is the German page and 1 the English one; a Language value other than 0 selects
    // English, so the index stays within the pair.
    DrawHelpPage(context.Screen, config.Colors, HelpPages[topic][config.Language == 0 ? 0 : 1]);
    // Drops keys typed before the page was visible, which could otherwise close it unread.
    FlushKeys(host);
    // A zero announces an extended key, whose scan code follows as a second byte.
    if (WaitForKey(host) != 0) {
      leave = true;  // every ordinary key closes the help
    } else {
      // The scan code must be fetched here even if it merely closes the page; left behind, it
      // would be taken for a separate key by the next reader.
      switch (host.ReadKey()) {
        case ScanF2:
          // On topics 1 to 9 F2 does not close the help either: the same page is closed and drawn
          // again.
          if (topic == 0) SetupMenu(context);
          break;
        // Works on all topics; the next pass opens the page in the other language.
        case ScanF3: config.Language = Toggled(config.Language); break;
        case ScanF4:
          // The topic test comes first, so on other pages the colour menu is not called at all;
          // this also keeps topic 8, reached from the colour menu, from opening that menu a second
          // time. A true result means that colours or language changed and the menu has already
          // saved them. The flag is set but never cleared here, so an earlier change stays noted.
          if (topic == 0 && ColourMenu(context)) context.Run.ConfigChanged = true;
          break;
        default: leave = true; break;
      }
    }
    // Runs on every pass, the last included, to match the window opened at its start. Placed after
    // the loop, it would leave one more window on the popup stack for each F3.
    CloseWindow(context.Screen);
  }
}

}  // namespace quorvale
