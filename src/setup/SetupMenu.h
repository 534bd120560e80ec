// The setup menu: the cities, their offsets and the board's options on one screen, moved through
// with the cursor keys and edited in place; a changed record is saved when it is left.
#pragma once

#include <cstdint>

#include "setup/MenuContext.h"
#include "setup/SetupFields.h"

namespace quorvale {

// The highlighted item and the city row that items 0 to 2 refer to.
struct SetupSelection {
  SetupField Field = CityNameField;
  int City = 1;
  bool operator==(const SetupSelection&) const = default;
};

// The selection after the key with this scan code: Up 72, Down 80, Left 75, Right 77 (Tab
// moves as Right); any other code keeps it.
SetupSelection MoveSelection(SetupSelection from, uint8_t scan);

void SetupMenu(const MenuContext& context);

}  // namespace quorvale
