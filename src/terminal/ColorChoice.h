// The colour level the screen is presented in, chosen from terminfo and the environment.
#pragma once

#include <string_view>

#include "terminal/Presenter.h"

namespace quorvale {

// What the environment says of colours: TERM, COLORTERM, QUORVALE_PALETTE and NO_COLOR (empty
// when not set).
struct ColorEnvironment {
  std::string_view Term{}, ColorTerm{}, Palette{}, NoColor{};
  // GNU screen (4.x) shows no colour by value: a COLORTERM it inherited speaks of the terminal
  // it runs in.
  bool InGnuScreen = false;
};
ColorEnvironment ColorEnvironmentNow();

// The colour level from terminfo (its number of colours, negative when it has none; whether it
// shows direct colour) and the environment. The PC's colours go by value where the terminal
// shows direct colour, unless QUORVALE_PALETTE=terminal keeps its own palette; every xterm-like
// emulator shows 16 colours whatever its entry says, if the entry has colours at all; an entry
// without colours, or NO_COLOR, gets the monochrome rendering.
ColorLevel ChooseColorLevel(int terminfoColors, bool terminfoDirect, const ColorEnvironment& env);

}  // namespace quorvale
