// The one-line field editor of the setup menu and the reading of its five fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvale {

struct App;

std::string EditField(App& app, uint8_t column, uint8_t row, uint8_t width,
                      std::string_view initial);
// field: 0 city name, 1 local offset, 2 daylight-saving offset, 3 clock count, 4 display seconds.
void EditSelectedField(App& app, int field, int city);
// Leading blanks, optional sign, decimal digits or "$" and hexadecimal digits, nothing after.
bool ReadNumber(std::string_view text, long& value);

}  // namespace quorvale
