#pragma once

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

void SetupMenu(App& app);

}  // namespace quorvale
