// The codes of the PC keyboard as the program reads them: an ordinary key is its character
// code, an extended key is 0 followed by its scan code. Defined here once.
#pragma once

#include <cstdint>

namespace quorvale {

inline constexpr uint8_t KeyCtrlC = 3;
inline constexpr uint8_t KeyBackspace = 8;
inline constexpr uint8_t KeyTab = 9;
inline constexpr uint8_t KeyEnter = 13;
inline constexpr uint8_t KeyEscape = 27;
inline constexpr uint8_t KeySpace = 32;

inline constexpr uint8_t ScanF1 = 59;  // F1 to F10 are 59 to 68 in order
inline constexpr uint8_t ScanF2 = 60;
inline constexpr uint8_t ScanF3 = 61;
inline constexpr uint8_t ScanF4 = 62;
inline constexpr uint8_t ScanF5 = 63;
inline constexpr uint8_t ScanF6 = 64;
inline constexpr uint8_t ScanF7 = 65;
inline constexpr uint8_t ScanF8 = 66;
inline constexpr uint8_t ScanF9 = 67;
inline constexpr uint8_t ScanF10 = 68;
inline constexpr uint8_t ScanF11 = 133;
inline constexpr uint8_t ScanF12 = 134;
inline constexpr uint8_t ScanHome = 71;
inline constexpr uint8_t ScanUp = 72;
inline constexpr uint8_t ScanPageUp = 73;
inline constexpr uint8_t ScanLeft = 75;
inline constexpr uint8_t ScanRight = 77;
inline constexpr uint8_t ScanEnd = 79;
inline constexpr uint8_t ScanDown = 80;
inline constexpr uint8_t ScanPageDown = 81;
inline constexpr uint8_t ScanInsert = 82;
inline constexpr uint8_t ScanDelete = 83;

}  // namespace quorvale
