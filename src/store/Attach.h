// Whole program file images as the build and the install make them: the linked program, the
// integrity record and the block; and an installed copy's block carried into a new program.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "store/SelfStore.h"

namespace quorvale {

// Whether the image ends in an integrity record and a block (after at least one program byte)
// and the record holds.
bool IntegrityIntact(std::span<const uint8_t> file);

// The linked program followed by the integrity record and the block.
std::vector<uint8_t> WithBlock(std::span<const uint8_t> program,
                               std::span<const uint8_t, BlockSize> block);

struct Installation {
  std::vector<uint8_t> File;
  bool SettingsKept = false;  // the block came from the installed copy
};

// What to install over installed (null: nothing there) when shipped is the new program file
// (its record holding): shipped with the installed copy's block where that copy's record holds,
// so that an upgrade keeps the settings; else shipped as it is.
Installation ForInstall(std::span<const uint8_t> shipped, const std::vector<uint8_t>* installed);

}  // namespace quorvale
