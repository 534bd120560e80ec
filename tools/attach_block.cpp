// Makes the complete program file: the linked program, then the integrity record and the
// shipped configuration block. Installs a program file over an older copy, keeping that copy's
// block, so that an upgrade keeps the user's settings.
//   quorvale_attach <linked program> <program file>
//   quorvale_attach --install <program file> <installed file>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/ConfigRecord.h"
#include "host/Files.h"
#include "store/Attach.h"

namespace {

using namespace quorvale;

int CannotRead(const char* tool, const std::string& path) {
  std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path.c_str(), std::strerror(errno));
  return 1;
}

// Written beside the target and renamed over it, so that a half-written program never exists
// and a running copy goes on running from the file it started from.
int Write(FileSystem& files, const char* tool, const std::string& path,
          const std::vector<uint8_t>& file) {
  const bool written = ReplaceFile(files, path, CopyAttributes::WithMode(0755),
                                   [&](NewCopy& copy) { return copy.Write(file, 0); });
  if (written) return 0;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path.c_str(), std::strerror(errno));
  return 1;
}

int Attach(FileSystem& files, const char* tool, const std::string& linked,
           const std::string& target) {
  std::vector<uint8_t> program;
  if (!ReadWholeFile(files, linked, program) || program.empty()) return CannotRead(tool, linked);
  const ConfigRecord shipped = ShippedConfig();
  return Write(files, tool, target, WithBlock(program, RecordBytes(shipped)));
}

int Install(FileSystem& files, const char* tool, const std::string& source,
            const std::string& target) {
  std::vector<uint8_t> shipped;
  if (!ReadWholeFile(files, source, shipped)) return CannotRead(tool, source);
  if (!IntegrityIntact(shipped)) {
    std::fprintf(stderr, "%s: %s is damaged or changed (stripped?); build it anew\n", tool,
                 source.c_str());
    return 1;
  }

  // Nothing there is the first install. A file there that cannot be read might hold settings:
  // it is not replaced blindly.
  std::vector<uint8_t> installed;
  struct stat info {};
  const bool present = ::stat(target.c_str(), &info) == 0 || errno != ENOENT;
  if (present && !ReadWholeFile(files, target, installed)) return CannotRead(tool, target);

  const Installation installation = ForInstall(shipped, present ? &installed : nullptr);
  if (const int failed = Write(files, tool, target, installation.File)) return failed;
  std::string note;
  if (installation.SettingsKept)
    note = " (settings kept from the installed copy)";
  else if (present)
    note = " (the file there was no intact copy: shipped settings)";
  std::printf("Installing: %s%s\n", target.c_str(), note.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  PosixFiles files;
  if (argc == 4 && std::string_view(argv[1]) == "--install")
    return Install(files, argv[0], argv[2], argv[3]);
  if (argc == 3 && std::string_view(argv[1]).substr(0, 2) != "--")
    return Attach(files, argv[0], argv[1], argv[2]);
  std::fprintf(stderr,
               "usage: %s <linked program> <program file>\n"
               "       %s --install <program file> <installed file>\n",
               argv[0], argv[0]);
  return 2;
}
