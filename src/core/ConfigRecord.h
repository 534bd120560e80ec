// The configuration record: the block at the end of the program file, its memory image
// identical to the file image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "store/SelfStore.h"

namespace quorvale {

inline constexpr int CityCount = 9;
inline constexpr int NameLength = 20;

#pragma pack(push, 1)

// A short string: length byte, then 20 characters of which the first Length count.
struct ShortString {
  uint8_t Length;
  uint8_t Chars[NameLength];
};

struct ColorWords {
  uint16_t HighlightColor;
  uint16_t MenuColor;
  uint16_t ScreenColor;
  uint16_t FrameColor;
  uint16_t BoxColor;
  uint16_t NameColor;
  uint16_t ShadowColor;
  uint16_t ClockColor;
  uint16_t KeyColor;
};

struct ConfigRecord {
  ShortString CityNames[CityCount];
  int8_t LocalOffset[CityCount];
  int8_t DstOffset[CityCount];
  uint8_t ClockCount;
  uint8_t DisplaySeconds;
  uint8_t Language;
  ColorWords Colors;
  uint8_t ClearScreen;
};

#pragma pack(pop)

static_assert(sizeof(ShortString) == 21);
static_assert(sizeof(ColorWords) == 18);
static_assert(sizeof(ConfigRecord) == BlockSize, "the record is the block, byte for byte");
static_assert(offsetof(ConfigRecord, CityNames) == 0);
static_assert(offsetof(ConfigRecord, LocalOffset) == 189);
static_assert(offsetof(ConfigRecord, DstOffset) == 198);
static_assert(offsetof(ConfigRecord, ClockCount) == 207);
static_assert(offsetof(ConfigRecord, DisplaySeconds) == 208);
static_assert(offsetof(ConfigRecord, Language) == 209);
static_assert(offsetof(ConfigRecord, Language) == LanguageOffset);
static_assert(offsetof(ConfigRecord, Colors) == 210);
static_assert(offsetof(ConfigRecord, Colors) + offsetof(ColorWords, KeyColor) == 226);
static_assert(offsetof(ConfigRecord, ClearScreen) == 228);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record's words are little-endian");

// The record as the block the store reads and writes.
inline std::span<uint8_t, BlockSize> RecordBytes(ConfigRecord& config) {
  return std::span<uint8_t, BlockSize>(reinterpret_cast<uint8_t*>(&config), BlockSize);
}
inline std::span<const uint8_t, BlockSize> RecordBytes(const ConfigRecord& config) {
  return std::span<const uint8_t, BlockSize>(reinterpret_cast<const uint8_t*>(&config), BlockSize);
}

// The nine colour words in record order, as an array (the record's words are unaligned).
using ColorArray = std::array<uint16_t, 9>;
ColorArray ToArray(const ColorWords& colors);
void FromArray(ColorWords& colors, const ColorArray& words);

// The built-in colours: 0x71, 0x07, 0x01, 0x1F, 0x01, 0x1E, 0x07, 0x0E, 0x04.
inline constexpr ColorArray DefaultColors = {0x71, 0x07, 0x01, 0x1F, 0x01, 0x1E, 0x07, 0x0E, 0x04};

// The state of a fresh copy of the program: names padded with blanks to 20 characters.
ConfigRecord ShippedConfig();

// The significant characters of city i's name (i from 1); never more than 20.
std::string CityName(const ConfigRecord& config, int city);
// Stores a name (cut to 20 characters); the bytes after it stay as they were.
void SetCityName(ConfigRecord& config, int city, std::string_view name);

// The attribute a colour word gives to the cells it colours: its low byte.
inline uint8_t Attribute(uint16_t colorWord) { return static_cast<uint8_t>(colorWord & 0xFF); }

// Every switch of a boolean byte: 1 when it was 0, else 0.
inline uint8_t Toggled(uint8_t value) { return value == 0 ? 1 : 0; }

}  // namespace quorvale
