// Makes the complete program file: the linked program, then the integrity record and the
// shipped configuration block. Usage: quorvale_attach <linked program> <program file>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ConfigRecord.h"
#include "platform/Files.h"
#include "store/SelfStore.h"

int main(int argc, char** argv) {
  using namespace quorvale;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <linked program> <program file>\n", argv[0]);
    return 2;
  }
  PosixFiles files;
  std::vector<uint8_t> file;
  if (!ReadWholeFile(files, argv[1], file) || file.empty()) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }

  const std::size_t record = file.size();
  const ConfigRecord shipped = ShippedConfig();
  file.resize(record + IntegritySize + BlockSize);
  std::memcpy(file.data() + record + IntegritySize, &shipped, BlockSize);
  const uint32_t crc = IntegrityOf(file);
  for (std::size_t i = 0; i < IntegritySize; ++i)
    file[record + i] = static_cast<uint8_t>(crc >> (8 * i));

  // Written beside the target and renamed over it, so that a half-written program never exists.
  const bool written = ReplaceFile(files, argv[2], CopyAttributes::WithMode(0755),
                                   [&](NewCopy& copy) { return copy.Write(file, 0); });
  if (!written) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
