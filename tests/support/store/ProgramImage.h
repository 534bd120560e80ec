// Program files for the tests of the store: a few kilobytes of "program", the integrity record
// and a block of bytes, written into a temporary directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "store/SelfStore.h"

namespace quorvale {

inline constexpr std::size_t FakeProgramSize = 5000;  // the bytes before the integrity record

// Writes dir/name: FakeProgramSize program bytes, a correct integrity record and the block,
// mode 0755. Returns the file's path (to be set as FakeHost::ExecutablePath).
std::string MakeProgramFile(const std::string& dir, std::span<const uint8_t, BlockSize> block,
                            const std::string& name = "quorvale");

// Whether the file's integrity record matches its contents.
bool IntegrityHolds(const std::vector<uint8_t>& file);

}  // namespace quorvale
