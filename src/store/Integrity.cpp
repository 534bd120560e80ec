// Kept apart from the rest of the store so that the build tool can use it alone.
#include "store/Integrity.h"

#include <zlib.h>

#include "store/SelfStore.h"

namespace quorvale {

// zlib's own, tuned for exactly this: several times the speed of a byte-at-a-time table.
void Crc32::Add(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;  // zlib starts afresh on a null pointer, as an empty span may hold
  State = static_cast<uint32_t>(crc32_z(State, bytes.data(), bytes.size()));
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
