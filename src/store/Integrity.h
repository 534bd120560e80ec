// CRC-32 with the zlib polynomial, over pieces fed one after the other: the integrity record
// of the program file (IntegrityOf in SelfStore.h uses it too).
#pragma once

#include <cstdint>
#include <span>

namespace quorvale {

class Crc32 {
 public:
  void Add(std::span<const uint8_t> bytes);
  uint32_t Value() const { return State; }

 private:
  uint32_t State = 0;  // the CRC of the bytes so far, as zlib's crc32 continues it
};

}  // namespace quorvale
