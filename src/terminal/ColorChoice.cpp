/*
 * Snapshots the colour variables, then picks a level from them and terminfo; the first rule that
 * matches wins.
 */
#include "terminal/ColorChoice.h"

#include <cstdlib>

#include "terminal/GnuScreen.h"

namespace quorvale {

ColorEnvironment ColorEnvironmentNow() {
  auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string_view(text ? text : "");
  };
  // The views point into the environment itself, so they hold only while it is unchanged.
  return {value("TERM"), value("COLORTERM"), value("QUORVALE_PALETTE"), value("NO_COLOR"),
          InsideGnuScreen()};
}

ColorLevel ChooseColorLevel(int terminfoColors, bool terminfoDirect, const ColorEnvironment& env) {
  if (!env.NoColor.empty() || terminfoColors < 8) return ColorLevel::Monochrome;
  const bool direct =
      terminfoDirect ||
      (!env.InGnuScreen && (env.ColorTerm == "truecolor" || env.ColorTerm == "24bit"));
  // Kept to its own palette, a direct-colour terminal falls through: 256 colours give Sixteen.
  if (direct && env.Palette != "terminal") return ColorLevel::Direct;
  if (terminfoColors >= 16 || env.Term.starts_with("xterm")) return ColorLevel::Sixteen;
  return ColorLevel::Eight;
}

}  // namespace quorvale
