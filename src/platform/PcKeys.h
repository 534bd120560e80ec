// The codes of the PC keyboard as the program reads them: an ordinary key is its character
// code, an extended key is 0 followed by its scan code.
#pragma once

#include <cstdint>

namespace quorvale {

inline constexpr uint8_t KeyCtrlC = 3;
inline constexpr uint8_t KeyBackspace = 8;
inline constexpr uint8_t KeyTab = 9;
inline constexpr uint8_t KeyEnter = 13;
inline constexpr uint8_t KeyEscape = 27;
inline constexpr uint8_t KeySpace = 32;

inline constexpr uint8_t ScanF1 = 59;
inline constexpr uint8_t ScanF2 = 60;
inline constexpr uint8_t ScanF3 = 61;
inline constexpr uint8_t ScanF4 = 62;
inline constexpr uint8_t ScanF10 = 68;
inline constexpr uint8_t ScanUp = 72;
inline constexpr uint8_t ScanLeft = 75;
inline constexpr uint8_t ScanRight = 77;
inline constexpr uint8_t ScanDown = 80;
inline constexpr uint8_t ScanInsert = 82;
inline constexpr uint8_t ScanDelete = 83;

}  // namespace quorvale
