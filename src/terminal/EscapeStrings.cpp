/*
 * Builds both strings by cutting the fixed sequences at places the static_asserts check at compile
 * time, so that optional parts are dropped or inserted without a second copy.
 */
#include "terminal/EscapeStrings.h"

namespace quorvale {

[[gnu::cold]] std::string TakeOverString(std::string_view keypadOn, bool mouseReports) {
  static_assert(TakeOverSequence.ends_with(MouseOnSequence));
  std::string bytes(
      mouseReports ? TakeOverSequence
                   : TakeOverSequence.substr(0, TakeOverSequence.size() - MouseOnSequence.size()));
  bytes += keypadOn;
  return bytes;
}

[[gnu::cold]] std::string GiveBackString(std::string_view keypadOff, bool clearScreen) {
  constexpr std::string_view Reset = "\x1b[0m";
  static_assert(GiveBackSequence.substr(0, MouseOffSequence.size()) == MouseOffSequence &&
                GiveBackSequence.substr(MouseOffSequence.size(), Reset.size()) == Reset);
  // 16 + 4 = 20 bytes: a clear inserted here erases in the default colours, not in those last
  // drawn.
  constexpr std::size_t AfterReset = MouseOffSequence.size() + Reset.size();
  std::string bytes(keypadOff);
  bytes += GiveBackSequence.substr(0, AfterReset);
  if (clearScreen) bytes += ClearOnGiveBack;
  bytes += GiveBackSequence.substr(AfterReset);
  return bytes;
}

}  // namespace quorvale
