// The setup menu: the cities, their offsets and the board's options on one screen, moved through
// with the cursor keys and edited in place; a changed record is saved when it is left.
#pragma once

#include <cstdint>

namespace quorvale {

struct App;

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

// The highlighted item and the city row that items 0 to 2 refer to.
struct SetupSelection {
  SetupField Field = CityNameField;
  int City = 1;
  bool operator==(const SetupSelection&) const = default;
};

// The selection after the key with this scan code: Up 72, Down 80, Left 75, Right 77 (Tab
// moves as Right); any other code keeps it.
SetupSelection MoveSelection(SetupSelection from, uint8_t scan);

void SetupMenu(App& app);

}  // namespace quorvale
