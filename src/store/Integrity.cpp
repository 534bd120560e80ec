// Kept apart from the rest of the store so that the build tool can use it alone.
#include "store/Integrity.h"

#include <array>

#include "store/SelfStore.h"

namespace quorvale {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

}  // namespace

void Crc32::Add(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) State = CrcTable[(State ^ b) & 0xFF] ^ (State >> 8);
}

uint32_t IntegrityOf(std::span<const uint8_t> file) {
  constexpr std::size_t tailSize = IntegritySize + BlockSize;
  Crc32 crc;
  if (file.size() < tailSize) {
    crc.Add(file);
    return crc.Value();
  }
  const std::size_t record = file.size() - tailSize;
  crc.Add(file.first(record));
  crc.Add(file.subspan(record + IntegritySize));
  return crc.Value();
}

}  // namespace quorvale
