// The one-line field editor of the setup menu and the reading of its five fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "setup/MenuContext.h"

namespace quorvale {

// What the editor touches: the keyboard and the bell, the screen and its cursor, the record (its
// highlight colour; the value that EditSelectedField stores) and the run's ConfigChanged, set
// when the text comes back changed.
struct EditorContext {
  quorvale::Host& Keyboard;
  TextScreen& Screen;
  ConfigRecord& Config;
  bool& ConfigChanged;
};

// The setup menu's parts that its editor is handed.
inline EditorContext EditorOf(const MenuContext& menu) {
  return {menu.Host, menu.Screen, menu.Config, menu.Run.ConfigChanged};
}

std::string EditField(const EditorContext& context, uint8_t column, uint8_t row, uint8_t width,
                      std::string_view initial);
// field: 0 city name, 1 local offset, 2 daylight-saving offset, 3 clock count, 4 display seconds.
void EditSelectedField(const EditorContext& context, int field, int city);
// Leading blanks, optional sign, decimal digits or "$" and hexadecimal digits, nothing after.
bool ReadNumber(std::string_view text, long& value);

}  // namespace quorvale
