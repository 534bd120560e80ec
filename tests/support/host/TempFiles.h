// Files for the tests: a temporary directory removed with everything in it, and whole files read
// and written as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace quorvale
