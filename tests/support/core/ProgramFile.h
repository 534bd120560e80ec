// Program files for the tests above the store: the program file around a configuration record,
// and the record read back from one.
#pragma once

#include <string>

#include "ProgramImage.h"
#include "core/ConfigRecord.h"

namespace quorvale {

// MakeProgramFile with the record as block.
std::string MakeProgramFile(const std::string& dir, const ConfigRecord& record,
                            const std::string& name = "quorvale");

// The block at the end of a program file (the last 229 bytes).
ConfigRecord ReadBlock(const std::string& path);

}  // namespace quorvale
