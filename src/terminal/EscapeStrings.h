// The escape strings the terminal host sends around the presented screen: the take-over, the
// give-back, the mouse reports and the clear before a full presentation.
#pragma once

#include <string>
#include <string_view>

namespace quorvale {

// Alternate screen, cursor hidden, autowrap off (the bottom-right cell never scrolls),
// attributes reset, screen cleared once, mouse reports on (press and release, SGR form).
inline constexpr std::string_view TakeOverSequence =
    "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J\x1b[?1000h\x1b[?1006h";
// Mouse reports on, the last step of the take-over (left out inside GNU screen, which holds a
// lone Esc back while they are on), and off: the first step of every give-back.
inline constexpr std::string_view MouseOnSequence = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view MouseOffSequence = "\x1b[?1006l\x1b[?1000l";
// The take-over in reverse: mouse off, attributes reset, cursor visible (its shape and blinking
// were never touched), autowrap on, back to the normal screen with what it showed before.
inline constexpr std::string_view GiveBackSequence =
    "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
// Where there is no alternate screen to leave, the give-back leaves the screen blank in the
// terminal's default colours (after the attribute reset), the cursor at the top left.
inline constexpr std::string_view ClearOnGiveBack = "\x1b[2J\x1b[H";
// Before a full presentation: the terminal's default colours, everything blank, cursor hidden.
inline constexpr std::string_view ClearSequence = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";

// The strings of a terminal: keypad-transmit mode on last at the take-over, off first at the
// give-back, so that its keys send what its terminfo entry names while the program runs.
std::string TakeOverString(std::string_view keypadOn, bool mouseReports = true);
std::string GiveBackString(std::string_view keypadOff, bool clearScreen = false);

}  // namespace quorvale
