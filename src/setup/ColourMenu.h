// The colour menu: the colours of the board and the menus changed row by row, with a preview of
// one clock in the working colours; the language can be switched there too, and what changed is
// saved when the menu is left.
#pragma once

#include "core/ConfigRecord.h"
#include "setup/MenuContext.h"

namespace quorvale {

// True when a colour was changed or the language switched; the record is then saved.
bool ColourMenu(const MenuContext& context);
void ResetColors(ColorArray& working);

}  // namespace quorvale
