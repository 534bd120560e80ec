/*
 * Lets tests pass and receive a ConfigRecord where the program file holds plain bytes: writing
 * views the record as a byte span and calls the span overload, reading copies the last bytes back.
 */
#include "ProgramFile.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace quorvale {

// The span below claims exactly BlockSize bytes of the record.
static_assert(sizeof(ConfigRecord) == BlockSize);

std::string MakeProgramFile(const std::string& dir, const ConfigRecord& record,
                            const std::string& name) {
  return MakeProgramFile(
      dir,
      std::span<const uint8_t, BlockSize>(reinterpret_cast<const uint8_t*>(&record), BlockSize),
      name);
}

ConfigRecord ReadBlock(const std::string& path) {
  std::vector<uint8_t> file = ReadBytes(path);
  if (file.size() < BlockSize) throw std::runtime_error("no block in " + path);
  ConfigRecord record;
  std::memcpy(&record, file.data() + file.size() - BlockSize, BlockSize);
  return record;
}

}  // namespace quorvale
