/*
 * Builds the built-in configuration and gives access to its names and colours. The record is a
 * packed file image, so names are length-prefixed fields and colours are copied out and in as
 * bytes.
 */
#include "core/ConfigRecord.h"

#include <algorithm>
#include <cstring>

#include "core/Text.h"

namespace quorvale {

using namespace literals;

ColorArray ToArray(const ColorWords& colors) {
  ColorArray words{};
  // A byte copy works at any alignment, which uint16_t pointers into the packed record would not.
  std::memcpy(words.data(), &colors, sizeof(colors));
  return words;
}

void FromArray(ColorWords& colors, const ColorArray& words) {
  std::memcpy(&colors, words.data(), sizeof(colors));
}

ConfigRecord ShippedConfig() {
  // clang-format off
  static constexpr std::string_view Names[CityCount] = {
      "Aschaffenburg"_cp, "New York"_cp,       "Moskau"_cp,    "Sydney"_cp,
      "Peking"_cp,        "San Francisco"_cp,  "Rio de Janeiro"_cp, "Hong Kong"_cp,
      "Greenwich Mean Time"_cp};
  // clang-format on
  static constexpr int8_t LocalOffsets[CityCount] = {0, -6, 3, 9, 8, -9, -3, 7, -1};
  static constexpr int8_t DstOffsets[CityCount] = {1, 0, 0, 0, 0, 0, 0, 0, -1};

  ConfigRecord config{};
  for (int i = 0; i < CityCount; ++i) {
    // Blanks go in first because SetCityName writes just the name's own characters: "New York"
    // leaves 12 blanks behind it.
    std::memset(config.CityNames[i].Chars, ' ', NameLength);
    SetCityName(config, i + 1, Names[i]);
    config.LocalOffset[i] = LocalOffsets[i];
    config.DstOffset[i] = DstOffsets[i];
  }
  config.ClockCount = 9;
  // Below 5, DisplayTimeUp never ends the display.
  config.DisplaySeconds = 0;
  config.Language = 0;
  FromArray(config.Colors, DefaultColors);
  config.ClearScreen = 1;
  return config;
}

std::string CityName(const ConfigRecord& config, int city) {
  const ShortString& s = config.CityNames[city - 1];
  // A length byte can hold up to 255, so it is capped before it reads past the field.
  std::size_t n = std::min<std::size_t>(s.Length, NameLength);
  return std::string(reinterpret_cast<const char*>(s.Chars), n);
}

void SetCityName(ConfigRecord& config, int city, std::string_view name) {
  ShortString& s = config.CityNames[city - 1];
  std::size_t n = std::min<std::size_t>(name.size(), NameLength);
  std::memcpy(s.Chars, name.data(), n);
  s.Length = static_cast<uint8_t>(n);
}

}  // namespace quorvale
