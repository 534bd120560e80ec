#include "terminal/TerminfoEntry.h"

#include <cstring>

namespace quorvale {

namespace {

// The capabilities' places in the compiled file's fixed order (the same in every entry).
constexpr std::array<uint16_t, TerminfoStringCount> StringIndex = {
    10, 28, 40, 121, 89, 88,  146, 25, 38, 155,            // cup .. enacs
    66, 68, 69, 70,  71, 72,  73,  74, 75, 67,  216, 217,  // kf1 .. kf12
    87, 61, 79, 83,  76, 164, 82,  81, 77, 59,             // kcuu1 .. kdch1
};
static_assert(StringIndex.size() == TerminfoStringNames.size());
constexpr std::size_t ColorsIndex = 13;
constexpr std::size_t GenericIndex = 6;
constexpr std::size_t HardCopyIndex = 7;

constexpr uint16_t LegacyMagic = 0432;     // numbers of 16 bits
constexpr uint16_t ExtendedMagic = 01036;  // numbers of 32 bits

// The file's bytes, read with every position checked against their end.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  bool Has(std::size_t at, std::size_t count) const { return at <= Size && count <= Size - at; }
  // A little-endian signed 16-bit value at a position known to be inside.
  int Short(std::size_t at) const {
    return static_cast<int16_t>(static_cast<uint16_t>(Data[at] | Data[at + 1] << 8));
  }
  int Number(std::size_t at, std::size_t width) const {
    if (width == 2) return Short(at);
    return static_cast<int32_t>(static_cast<uint32_t>(Data[at]) | uint32_t{Data[at + 1]} << 8 |
                                uint32_t{Data[at + 2]} << 16 | uint32_t{Data[at + 3]} << 24);
  }
  uint8_t Byte(std::size_t at) const { return Data[at]; }
  // The NUL-terminated text at offset of a table [table, table + tableSize); nullptr where the
  // offset is negative (-1 absent, -2 cancelled), past the table, or the text has no end in it.
  const char* Text(std::size_t table, std::size_t tableSize, int offset) const {
    if (offset < 0 || static_cast<std::size_t>(offset) >= tableSize) return nullptr;
    const uint8_t* start = Data + table + offset;
    if (!std::memchr(start, 0, tableSize - static_cast<std::size_t>(offset))) return nullptr;
    return reinterpret_cast<const char*>(start);
  }

 private:
  const uint8_t* Data;
  std::size_t Size;
};

constexpr std::size_t Even(std::size_t at) { return at + (at & 1); }

int AsNumber(int value) { return value < 0 ? -1 : value; }

// The user-defined part after the standard one, at an even offset: its counts, the booleans,
// a pad byte to an even offset, the numbers, the offsets of the string values and then of every
// capability's name (booleans, numbers, strings), and the table: the values, then the names.
void ReadExtended(const Bytes& bytes, std::size_t at, std::size_t width, TerminfoEntry& entry) {
  if (!bytes.Has(at, 10)) return;
  const int booleans = bytes.Short(at), numbers = bytes.Short(at + 2),
            strings = bytes.Short(at + 4), items = bytes.Short(at + 6),
            tableSize = bytes.Short(at + 8);
  if (booleans < 0 || numbers < 0 || strings < 0 || items < 0 || tableSize < 0) return;
  const auto nBooleans = static_cast<std::size_t>(booleans),
             nNumbers = static_cast<std::size_t>(numbers),
             nStrings = static_cast<std::size_t>(strings);
  const std::size_t names = nBooleans + nNumbers + nStrings;
  if (static_cast<std::size_t>(items) < nStrings + names) return;
  const std::size_t booleanAt = at + 10;
  const std::size_t numberAt = Even(booleanAt + nBooleans);
  const std::size_t offsetAt = numberAt + nNumbers * width;
  const std::size_t tableAt = offsetAt + static_cast<std::size_t>(items) * 2;
  const auto size = static_cast<std::size_t>(tableSize);
  if (!bytes.Has(booleanAt, nBooleans) || !bytes.Has(numberAt, nNumbers * width) ||
      !bytes.Has(offsetAt, static_cast<std::size_t>(items) * 2) || !bytes.Has(tableAt, size))
    return;
  // The names begin where the last string value ends.
  std::size_t nameBase = 0;
  for (std::size_t i = 0; i < nStrings; ++i) {
    const int offset = bytes.Short(offsetAt + 2 * i);
    if (const char* value = bytes.Text(tableAt, size, offset)) {
      const std::size_t end = static_cast<std::size_t>(offset) + std::strlen(value) + 1;
      if (end > nameBase) nameBase = end;
    }
  }
  const std::size_t nameOffsetAt = offsetAt + 2 * nStrings;
  auto nameOf = [&](std::size_t i) -> std::string_view {
    const int offset = bytes.Short(nameOffsetAt + 2 * i);
    const char* name = bytes.Text(tableAt + nameBase, size - nameBase, offset);
    return name ? std::string_view(name) : std::string_view();
  };
  // The first of each name counts, as a lookup by name finds it.
  bool rgbFlagSeen = false, tcSeen = false, rgbNumberSeen = false, rgbStringSeen = false;
  for (std::size_t i = 0; i < nBooleans; ++i) {
    const std::string_view name = nameOf(i);
    const bool set = bytes.Byte(booleanAt + i) == 1;
    if (name == "RGB" && !rgbFlagSeen) {
      entry.RgbFlag = set;
      rgbFlagSeen = true;
    }
    if (name == "Tc" && !tcSeen) {
      entry.TcFlag = set;
      tcSeen = true;
    }
  }
  for (std::size_t i = 0; i < nNumbers; ++i)
    if (!rgbNumberSeen && nameOf(nBooleans + i) == "RGB") {
      entry.RgbNumber = AsNumber(bytes.Number(numberAt + i * width, width));
      rgbNumberSeen = true;
    }
  for (std::size_t i = 0; i < nStrings; ++i)
    if (!rgbStringSeen && nameOf(nBooleans + nNumbers + i) == "RGB") {
      entry.RgbString = bytes.Text(tableAt, size, bytes.Short(offsetAt + 2 * i));
      rgbStringSeen = true;
    }
}

}  // namespace

// The standard part: a header of six 16-bit counts (magic, names' size, booleans, numbers,
// strings, string table's size), the names, the booleans, a pad byte to an even offset, the
// numbers, the strings' offsets and their table.
[[gnu::cold]] TerminfoEntry ParseTerminfo(const uint8_t* data, std::size_t size) {
  TerminfoEntry entry;
  const Bytes bytes(data, size);
  if (size > TerminfoMaxFileSize || !bytes.Has(0, 12)) return entry;
  const auto magic = static_cast<uint16_t>(bytes.Short(0));
  if (magic != LegacyMagic && magic != ExtendedMagic) return entry;
  const std::size_t width = magic == ExtendedMagic ? 4 : 2;
  const int nameSize = bytes.Short(2), booleans = bytes.Short(4), numbers = bytes.Short(6),
            strings = bytes.Short(8), tableSize = bytes.Short(10);
  if (nameSize < 0 || booleans < 0 || numbers < 0 || strings < 0 || tableSize < 0) return entry;
  const auto nBooleans = static_cast<std::size_t>(booleans),
             nNumbers = static_cast<std::size_t>(numbers),
             nStrings = static_cast<std::size_t>(strings);
  const std::size_t booleanAt = 12 + static_cast<std::size_t>(nameSize);
  const std::size_t numberAt = Even(booleanAt + nBooleans);
  const std::size_t offsetAt = numberAt + nNumbers * width;
  const std::size_t tableAt = offsetAt + nStrings * 2;
  const auto table = static_cast<std::size_t>(tableSize);
  if (!bytes.Has(booleanAt, nBooleans) || !bytes.Has(numberAt, nNumbers * width) ||
      !bytes.Has(offsetAt, nStrings * 2) || !bytes.Has(tableAt, table))
    return entry;
  entry.Valid = true;
  entry.Generic = GenericIndex < nBooleans && bytes.Byte(booleanAt + GenericIndex) == 1;
  entry.HardCopy = HardCopyIndex < nBooleans && bytes.Byte(booleanAt + HardCopyIndex) == 1;
  if (ColorsIndex < nNumbers)
    entry.Colors = AsNumber(bytes.Number(numberAt + ColorsIndex * width, width));
  for (std::size_t i = 0; i < TerminfoStringCount; ++i)
    if (StringIndex[i] < nStrings)
      entry.Strings[i] = bytes.Text(tableAt, table, bytes.Short(offsetAt + 2 * StringIndex[i]));
  ReadExtended(bytes, Even(tableAt + table), width, entry);
  return entry;
}

}  // namespace quorvale
