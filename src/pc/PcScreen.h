// The PC's text screen as every part of the program sees it: its size, where video memory is,
// and how its sixteen colours are numbered elsewhere. Defined here once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvale {

// 80 x 25 cells, each a character byte (code page 437) and an attribute byte.
inline constexpr int ScreenWidth = 80;
inline constexpr int ScreenHeight = 25;
inline constexpr std::size_t ScreenBytes = ScreenWidth * ScreenHeight * 2;
// A set of the screen's rows, bit r for row r: all of them.
inline constexpr uint32_t AllScreenRows = (1u << ScreenHeight) - 1;

inline constexpr uint16_t ColorSegment = 0xB800;
inline constexpr uint16_t MonoSegment = 0xB000;

// PC colour c is ANSI colour AnsiColour[c]: the same eight hues, red and blue swapped.
inline constexpr std::array<int, 16> AnsiColour = {0, 4,  2,  6,  1, 5,  3,  7,
                                                   8, 12, 10, 14, 9, 13, 11, 15};

// The sixteen colours as the VGA shows them, 0xRRGGBB.
inline constexpr std::array<uint32_t, 16> VgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace quorvale
