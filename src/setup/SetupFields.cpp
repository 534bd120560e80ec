/*
 * Ties each setup item to its cells on the screen, its text and, where it can be edited, its check
 * on input. For drawing, a value goes from the record through Read and FieldShown. An edited text
 * goes back through Write, where StoreNumber parses a number and asks the field's own check before
 * the record changes. EntryOf indexes the table by field number, so the rows must keep the order
 * of SetupField; the build fails otherwise.
 */
#include "setup/SetupFields.h"

#include "core/Text.h"
#include "setup/FieldEditor.h"

namespace quorvale {

using namespace literals;

namespace {

// The values each number field accepts.
bool AnOffset(long value) { return value >= -12 && value <= 12; }
bool AClockCount(long value) {
  return value == 2 || value == 3 || value == 4 || value == 6 || value == 9;
}
// 1 is taken although the display timer only counts durations above 4.
bool ADisplayDuration(long value) {
  return value >= 0 && value <= 255 && !(value >= 2 && value <= 4);
}

// The number an edited text gives, stored where the field accepts it.
template <typename Byte>
bool StoreNumber(Byte& into, std::string_view text, bool (*accepts)(long)) {
  // Both tests come before the assignment, so the cast only sees a value the field accepts: a
  // duration of 300 is refused rather than cut down to 44.
  long value = 0;
  if (!ReadNumber(text, value) || !accepts(value)) return false;
  into = static_cast<Byte>(value);
  return true;
}

std::string Number(long value) { return RightAligned(value, 3); }

bool German(const ConfigRecord& config) { return config.Language == 0; }

}  // namespace

// clang-format off
constexpr std::array<SetupFieldEntry, SetupFieldCount> SetupFields = {{
    {CityNameField, true, 0, 13, 13, NameLength,
     [](const ConfigRecord& c, int city) { return CityName(c, city); },
     [](ConfigRecord& c, int city, std::string_view text) {  // any text, cut to 20 characters
       SetCityName(c, city, text);
       return true;
     }},
    {LocalOffsetField, true, 0, 37, 37, 3,
     [](const ConfigRecord& c, int city) { return Number(c.LocalOffset[city - 1]); },
     [](ConfigRecord& c, int city, std::string_view text) {
       return StoreNumber(c.LocalOffset[city - 1], text, AnOffset);
     }},
    {DstOffsetField, true, 0, 60, 60, 3,
     [](const ConfigRecord& c, int city) { return Number(c.DstOffset[city - 1]); },
     [](ConfigRecord& c, int city, std::string_view text) {
       return StoreNumber(c.DstOffset[city - 1], text, AnOffset);
     }},
    {ClockCountField, false, 15, 28, 28, 3,
     [](const ConfigRecord& c, int) { return Number(c.ClockCount); },
     [](ConfigRecord& c, int, std::string_view text) {
       return StoreNumber(c.ClockCount, text, AClockCount);
     }},
    {DisplaySecondsField, false, 16, 28, 28, 3,
     [](const ConfigRecord& c, int) { return Number(c.DisplaySeconds); },
     [](ConfigRecord& c, int, std::string_view text) {
       return StoreNumber(c.DisplaySeconds, text, ADisplayDuration);
     }},
    {ClearScreenField, false, 17, 29, 29, 0,
     [](const ConfigRecord& c, int) -> std::string {
       const bool yes = c.ClearScreen != 0;
       // Both words of a language are equally long because Width 0 gets no blanks from FieldShown:
       // a shorter word would leave a letter of the other one on the screen.
       if (German(c)) return yes ? " Ja " : "Nein";
       return yes ? "Yes" : " No";
     },
     nullptr},
    {LanguageField, false, 19, 25, 24, 0,
     [](const ConfigRecord& c, int) -> std::string { return German(c) ? "Sprache" : "Language"; },
     nullptr},
    {ColourMenuField, false, 19, 39, 39, 0,
     [](const ConfigRecord& c, int) -> std::string {
       return std::string(German(c) ? "Farbmenü"_cp : "Change colors"_cp);
     },
     nullptr},
    {SaveExitField, false, 19, 57, 61, 0,
     [](const ConfigRecord& c, int) -> std::string {
       return German(c) ? "Speichern und Ende" : "Save and Exit";
     },
     nullptr},
}};
// clang-format on

static_assert([] {
  for (int i = 0; i < SetupFieldCount; ++i) {
    const SetupFieldEntry& field = EntryOf(i);
    // In the order of the numbers, the city items first: the order Right and Left walk.
    if (field.Id != i || field.PerCity != (i < PerCityFieldCount)) return false;
    if ((field.Width != 0) != (field.Write != nullptr)) return false;
  }
  return true;
}());

// The daylight saving offset of city 3 stands at column 60, row 5 + 3 = 8. Items outside the table
// ignore city and use Row.
ScreenPos FieldCell(const SetupFieldEntry& field, int city, bool german) {
  return {german ? field.GermanColumn : field.EnglishColumn,
          field.PerCity ? static_cast<uint8_t>(5 + city) : field.Row};
}

std::string FieldShown(const SetupFieldEntry& field, const ConfigRecord& config, int city) {
  std::string text = field.Read(config, city);
  // The blanks also wipe what is left of a longer name drawn there before; a text beyond Width is
  // not cut.
  if (text.size() < field.Width) text.resize(field.Width, ' ');
  return text;
}

std::string RightAligned(long value, std::size_t width) {
  std::string s = std::to_string(value);
  // The sizes are unsigned, so the comparison must come before the subtraction. In 3 columns 7
  // gets two blanks and -12 none, as the sign takes a column.
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

}  // namespace quorvale
