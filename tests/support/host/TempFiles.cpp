/*
 * Gives a test its own directory on disk and moves whole files in and out of it as bytes. The
 * constructor makes the directory and the destructor removes it with what the test left inside. A
 * failed creation, open or write is thrown as std::runtime_error.
 */
#include "TempFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quorvale {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvale-test-XXXXXX").string();
  // mkdtemp fills in the six X in place, so the pattern must be writable and holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Dir = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only directories left by a test must not stop the clean-up.
  std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(Dir, ignored);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order; sorting lets a test compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvale
