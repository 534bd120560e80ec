// Program files for the tests: a few kilobytes of "program", the integrity record and a
// configuration block, written into a temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ConfigRecord.h"

namespace quorvale {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return Dir; }
  // The names in the directory, sorted (dot files included).
  std::vector<std::string> Names() const;

 private:
  std::string Dir;
};

inline constexpr std::size_t FakeProgramSize = 5000;  // the bytes before the integrity record

// Writes dir/name: FakeProgramSize program bytes, a correct integrity record and the record as
// block, mode 0755. Returns the file's path (to be set as FakeHost::ExecutablePath).
std::string MakeProgramFile(const std::string& dir, const ConfigRecord& record,
                            const std::string& name = "quorvale");

// The block at the end of a program file (the last 229 bytes).
ConfigRecord ReadBlock(const std::string& path);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Whether the file's integrity record matches its contents.
bool IntegrityHolds(const std::vector<uint8_t>& file);

}  // namespace quorvale
