// The items of the setup menu, described once: where each stands, what it shows and, for the
// five that Enter edits in place, how an edited text goes back into the record. The menu draws
// and moves through them with this table, the field editor edits with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Board.h"
#include "core/ConfigRecord.h"

namespace quorvale {

enum SetupField : int {
  CityNameField = 0,
  LocalOffsetField = 1,
  DstOffsetField = 2,
  ClockCountField = 3,
  DisplaySecondsField = 4,
  ClearScreenField = 5,
  LanguageField = 6,
  ColourMenuField = 7,
  SaveExitField = 8,
};

inline constexpr int SetupFieldCount = 9;
// Items 0 to 2 stand in every city row; the others once, below the table.
inline constexpr int PerCityFieldCount = 3;

struct SetupFieldEntry {
  SetupField Id;
  bool PerCity;  // in the row of each city, 5 + city; the others in Row
  uint8_t Row;
  uint8_t GermanColumn;
  uint8_t EnglishColumn;
  uint8_t Width;  // the cells the editor works on; 0 where Enter does something else
  // The item's text for a city (the others ignore it), in the record's language: the value as
  // the editor starts from it, or the words of the key line.
  std::string (*Read)(const ConfigRecord& config, int city);
  // An edited text into the record; false, and nothing stored, when the field refuses its value
  // (the accepted values are named in each row). Empty where Enter does something else.
  bool (*Write)(ConfigRecord& config, int city, std::string_view text);
};

extern const std::array<SetupFieldEntry, SetupFieldCount> SetupFields;

// The entry of one field (0 to SetupFieldCount - 1).
constexpr const SetupFieldEntry& EntryOf(int field) {
  return SetupFields[static_cast<std::size_t>(field)];
}

// The item's first cell, absolute on the screen.
ScreenPos FieldCell(const SetupFieldEntry& field, int city, bool german);
// What the item's cells show: its text, filled with blanks to the editor's width.
std::string FieldShown(const SetupFieldEntry& field, const ConfigRecord& config, int city);
// A number right-aligned in width columns (a longer number keeps all its digits).
std::string RightAligned(long value, std::size_t width);

}  // namespace quorvale
