/*
 * Builds a program file with its integrity record and block at the end, and checks such a record
 * by its distance from the end.
 */
#include "ProgramImage.h"

#include <sys/stat.h>

#include <cstring>

#include "store/Integrity.h"

namespace quorvale {

std::string MakeProgramFile(const std::string& dir, std::span<const uint8_t, BlockSize> block,
                            const std::string& name) {
  std::vector<uint8_t> file(FakeProgramSize + IntegritySize + BlockSize);
  const uint8_t header[] = {0x7F, 'E', 'L', 'F'};
  std::memcpy(file.data(), header, sizeof(header));
  // A fixed start gives the same program bytes on every run; the low bits of such a generator
  // repeat quickly, so bits 16 to 23 are used.
  uint32_t x = 12345;
  for (std::size_t i = sizeof(header); i < FakeProgramSize; ++i) {
    x = x * 1103515245u + 12345u;
    file[i] = static_cast<uint8_t>(x >> 16);
  }
  std::memcpy(file.data() + FakeProgramSize + IntegritySize, block.data(), BlockSize);
  uint32_t crc = IntegrityOf(file);
  // Lowest byte first, as IntegrityHolds reads it: 0x11223344 is stored as 44 33 22 11.
  for (std::size_t i = 0; i < IntegritySize; ++i)
    file[FakeProgramSize + i] = static_cast<uint8_t>(crc >> (8 * i));

  std::string path = dir + "/" + name;
  WriteBytes(path, file);
  ::chmod(path.c_str(), 0755);
  return path;
}

bool IntegrityHolds(const std::vector<uint8_t>& file) {
  if (file.size() < IntegritySize + BlockSize) return false;
  const uint8_t* p = file.data() + file.size() - BlockSize - IntegritySize;
  uint32_t stored =
      uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return stored == IntegrityOf(file);
}

}  // namespace quorvale
