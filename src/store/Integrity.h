// The integrity record of the program file: the CRC-32 (polynomial EDB88320h, as in zlib and
// gzip; computed by libdeflate) of every byte of the file but the record's own four.
#pragma once

#include <cstdint>
#include <span>

namespace quorvale {

// A CRC-32 over pieces fed one after the other.
class Crc32 {
 public:
  void Add(std::span<const uint8_t> bytes);
  uint32_t Value() const { return State; }

 private:
  uint32_t State = 0;  // the CRC of the bytes so far, as zlib's crc32 continues it
};

// The CRC-32 of a file image without its integrity record (the IntegritySize bytes before the
// block); of every byte where the image is too short to hold them.
uint32_t IntegrityOf(std::span<const uint8_t> file);

}  // namespace quorvale
