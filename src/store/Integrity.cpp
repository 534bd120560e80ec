// Kept apart from the rest of the store, so that the build tool links it alone.
#include "store/Integrity.h"

#include <libdeflate.h>

#include "store/SelfStore.h"

namespace quorvale {

// The same CRC-32 as zlib's crc32, continued the same way. The whole file is checked at every
// start: libdeflate folds it with carry-less multiplication where the CPU has it (chosen at run
// time, with a table CRC where not), in about a quarter of the time of zlib's table CRC.
void Crc32::Add(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;  // a null pointer, as an empty span may hold, would start afresh
  State = libdeflate_crc32(State, bytes.data(), bytes.size());
}

uint32_t IntegrityOf(std::span<const uint8_t> file) {
  constexpr std::size_t TailSize = IntegritySize + BlockSize;
  Crc32 crc;
  if (file.size() < TailSize) {
    crc.Add(file);
    return crc.Value();
  }
  const std::size_t record = file.size() - TailSize;
  crc.Add(file.first(record));
  crc.Add(file.subspan(record + IntegritySize));
  return crc.Value();
}

}  // namespace quorvale
