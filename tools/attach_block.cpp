// Makes the complete program file: the linked program, then the integrity record and the
// shipped configuration block. Usage: quorvale_attach <linked program> <program file>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ConfigRecord.h"
#include "store/SelfStore.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& bytes) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buffer[64 * 1024];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof(buffer))) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return ::close(fd) == 0;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Written beside the target and renamed over it, so that a half-written program never exists.
bool WriteProgram(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvale;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <linked program> <program file>\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> file;
  if (!ReadAll(argv[1], file) || file.empty()) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }

  const std::size_t record = file.size();
  const ConfigRecord shipped = ShippedConfig();
  file.resize(record + IntegritySize + BlockSize);
  std::memcpy(file.data() + record + IntegritySize, &shipped, BlockSize);
  const uint32_t crc = IntegrityOf(file);
  for (std::size_t i = 0; i < IntegritySize; ++i) file[record + i] = static_cast<uint8_t>(crc >> (8 * i));

  if (!WriteProgram(argv[2], file)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
