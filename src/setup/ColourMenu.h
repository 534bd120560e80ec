#pragma once

#include "core/ConfigRecord.h"

namespace quorvale {

struct App;

// True when a colour was changed or the language switched; the record is then saved.
bool ColourMenu(App& app);
void ResetColors(ColorArray& working);

}  // namespace quorvale
