// The presenter's bytes for one frame as a string of their own, for the tests that read them.
#pragma once

#include <string>

#include "terminal/Presenter.h"

namespace quorvale {

inline std::string Present(PresenterState& state, const ScreenImage& now, ColorLevel level,
                           const GlyphTable& glyphs = Utf8Glyphs()) {
  std::string bytes;
  Present(state, now, level, bytes, glyphs);
  return bytes;
}

}  // namespace quorvale
