/*
 * Builds small program files in a temporary directory and takes them apart again. The layout is
 * fixed from the end: the block is last, the integrity record stands just before it, and the
 * program bytes fill the rest, so readers find both by counting back from the file size. Failed
 * reads and writes throw, which ends a test at the cause.
 */
#include "ProgramFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "store/SelfStore.h"

namespace quorvale {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvale-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name only after this
  // call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Dir = pattern;
}

TempDir::~TempDir() {
  // With an error_code these calls report failure without throwing; an exception leaving a
  // destructor would end the test program.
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
  // directory_iterator promises no order, so without the sort a comparison of names could vary
  // between file systems.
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
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string MakeProgramFile(const std::string& dir, const ConfigRecord& record, const std::string& name) {
  std::vector<uint8_t> file(FakeProgramSize + IntegritySize + BlockSize);
  const uint8_t header[] = {0x7F, 'E', 'L', 'F'};
  std::memcpy(file.data(), header, sizeof(header));
  uint32_t x = 12345;
  for (std::size_t i = sizeof(header); i < FakeProgramSize; ++i) {
    // The fixed seed gives the same filler on every run. The byte comes from bits 16 to 23, since
    // the low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    file[i] = static_cast<uint8_t>(x >> 16);
  }
  std::memcpy(file.data() + FakeProgramSize + IntegritySize, &record, BlockSize);
  // The block is already in place here, because the checksum is taken from the assembled image. It
  // is stored low byte first: 0x11223344 becomes 44 33 22 11, the order IntegrityHolds reads.
  uint32_t crc = IntegrityOf(file);
  for (std::size_t i = 0; i < IntegritySize; ++i) file[FakeProgramSize + i] = static_cast<uint8_t>(crc >> (8 * i));

  std::string path = dir + "/" + name;
  WriteBytes(path, file);
  ::chmod(path.c_str(), 0755);
  return path;
}

ConfigRecord ReadBlock(const std::string& path) {
  std::vector<uint8_t> file = ReadBytes(path);
  // The sizes are unsigned, so in a shorter file the subtraction below would wrap and the copy
  // would read outside the vector.
  if (file.size() < BlockSize) throw std::runtime_error("no block in " + path);
  ConfigRecord record;
  std::memcpy(&record, file.data() + file.size() - BlockSize, BlockSize);
  return record;
}

bool IntegrityHolds(const std::vector<uint8_t>& file) {
  // A file too short for record and block counts as not intact instead of throwing.
  if (file.size() < IntegritySize + BlockSize) return false;
  const uint8_t* p = file.data() + file.size() - BlockSize - IntegritySize;
  uint32_t stored = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return stored == IntegrityOf(file);
}

}  // namespace quorvale
