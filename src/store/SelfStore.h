// The configuration block at the end of the program's own file, and its integrity record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/Host.h"

namespace quorvale {

// The configuration block, the last bytes of the file: the record (core/ConfigRecord.h), 229
// bytes, after its integrity record.
inline constexpr std::size_t BlockSize = 229;
inline constexpr std::size_t IntegritySize = 4;
// Where the record keeps its language (0 German, else English): the messages of a failed save
// are in it.
inline constexpr std::size_t LanguageOffset = 209;

struct SelfStore {
  explicit SelfStore(quorvale::Host& host) : Host(host) {}
  quorvale::Host& Host;
  std::string Path;         // the program file, resolved once at start
  uint64_t ConfigPos = 0;   // file size - BlockSize
  uint32_t ProgramCrc = 0;  // CRC-32 of the bytes before the integrity record, as loaded
};

// Fills block from the file, or ends the program (exit code 128).
void LoadConfig(SelfStore& store, std::span<uint8_t, BlockSize> block);
// Writes block into the file, or ends the program (exit code 128). Every failure is explained
// on a line before the program's own message: the file, the reason and what to do.
void SaveConfig(SelfStore& store, std::span<const uint8_t, BlockSize> block);
[[noreturn]] void StoreError(SelfStore& store, std::string_view message);

}  // namespace quorvale
