// Kept apart from the rest of the store, like the integrity record, so that the build tool can
// use it alone.
#include "store/Attach.h"

#include <cstring>

#include "store/Integrity.h"

namespace quorvale {

namespace {
constexpr std::size_t TailSize = IntegritySize + BlockSize;
}  // namespace

bool IntegrityIntact(std::span<const uint8_t> file) {
  if (file.size() <= TailSize) return false;
  const uint8_t* record = file.data() + file.size() - TailSize;
  const uint32_t stored = uint32_t{record[0]} | uint32_t{record[1]} << 8 |
                          uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24;
  return stored == IntegrityOf(file);
}

std::vector<uint8_t> WithBlock(std::span<const uint8_t> program,
                               std::span<const uint8_t, BlockSize> block) {
  std::vector<uint8_t> file(program.size() + TailSize);
  if (!program.empty()) std::memcpy(file.data(), program.data(), program.size());
  std::memcpy(file.data() + program.size() + IntegritySize, block.data(), BlockSize);
  const uint32_t crc = IntegrityOf(file);
  for (std::size_t i = 0; i < IntegritySize; ++i)
    file[program.size() + i] = static_cast<uint8_t>(crc >> (8 * i));
  return file;
}

Installation ForInstall(std::span<const uint8_t> shipped, const std::vector<uint8_t>* installed) {
  // A damaged copy's block may be anything, and a foreign file has none.
  if (installed == nullptr || !IntegrityIntact(*installed))
    return {{shipped.begin(), shipped.end()}, false};
  const std::span<const uint8_t, BlockSize> block(installed->data() + installed->size() - BlockSize,
                                                  BlockSize);
  return {WithBlock(shipped.first(shipped.size() - TailSize), block), true};
}

}  // namespace quorvale
