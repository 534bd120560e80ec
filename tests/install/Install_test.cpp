// `cmake --install` of this build into a temporary prefix: the program file, its man page and
// README; an upgrade over a copy with saved settings keeps them, anything else there is replaced
// by the shipped program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <string>

#include "Tmux.h"

namespace quorvale::e2e {
namespace {

constexpr std::size_t TailSize = 233;  // integrity record and block
constexpr std::size_t LanguageAt = 209;

std::string Install(const std::string& prefix, const std::string& destdir = "",
                    int* status = nullptr) {
  std::string env = destdir.empty() ? "" : "DESTDIR=" + Quote(destdir) + " ";
  return Shell(env + Quote(QUORVALE_CMAKE) + " --install " + Quote(QUORVALE_BUILD_DIR) +
                   " --prefix " + Quote(prefix) + " 2>&1",
               status);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ProgramPart(const std::string& file) { return file.substr(0, file.size() - TailSize); }
std::string Block(const std::string& file) { return file.substr(file.size() - 229); }

// The copy as an older build made it: a program byte the loader does not need is different,
// and the integrity record is made anew, as the build would.
std::string OlderBuild(std::string file) {
  const std::size_t record = file.size() - TailSize;
  file[record - 1] = static_cast<char>(file[record - 1] ^ 0x01);
  const auto* bytes = reinterpret_cast<const Bytef*>(file.data());
  uLong crc = crc32(0, bytes, static_cast<uInt>(record));
  crc = crc32(crc, bytes + record + 4, 229);
  for (std::size_t i = 0; i < 4; ++i) file[record + i] = static_cast<char>(crc >> (8 * i));
  return file;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(Install, AnUpgradeKeepsTheSettingsSavedInTheInstalledCopy) {
  Tmux t;
  const std::string prefix = t.Dir + "/prefix";
  const std::string installed = prefix + "/bin/quorvale";
  const std::string shipped = ReadFile(BuiltProgram());
  int status = -1;
  std::string said = Install(prefix, "", &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("-- Installing: " + installed + "\n"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(installed), shipped);
  EXPECT_EQ(ModeOf(installed), 0755u);
  EXPECT_EQ(ReadFile(prefix + "/share/doc/quorvale/README.md"),
            ReadFile(QUORVALE_SOURCE_DIR "/README.md"));
  EXPECT_EQ(ReadFile(prefix + "/share/man/man1/quorvale.1"),
            ReadFile(QUORVALE_SOURCE_DIR "/doc/quorvale.1"));

  // The user's copy was made by an older build; F3 on its board saves English.
  WriteFile(installed, OlderBuild(shipped));
  t.StartProgram(installed, {});
  ASSERT_TRUE(t.WaitForText("<F1> = Hilfe")) << t.Capture().Dump();
  t.Keys({"F3"});
  for (int i = 0; i < 100 && Block(ReadFile(installed))[LanguageAt] != 1; ++i) usleep(50000);
  t.Keys({"Enter"});
  ASSERT_EQ(t.WaitExit(), 0);
  const std::string saved = Block(ReadFile(installed));
  ASSERT_EQ(saved[LanguageAt], 1);

  said = Install(prefix, "", &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_NE(said.find("-- Installing: " + installed + " (settings kept from the installed copy)"),
            std::string::npos)
      << said;
  const std::string upgraded = ReadFile(installed);
  EXPECT_EQ(ProgramPart(upgraded), ProgramPart(shipped));
  EXPECT_EQ(Block(upgraded), saved);
  EXPECT_EQ(ModeOf(installed), 0755u);
  EXPECT_EQ(Shell("ls -A " + Quote(prefix + "/bin")), "quorvale\n");  // nothing left beside it
  // The new program starts with the saved settings: its record holds.
  t.StartProgram(installed, {});
  ASSERT_TRUE(t.WaitForText("<F1> = Help")) << t.Capture().Dump();
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExit(), 0);
}

// Into DESTDIR, as packaging does, over files that hold no settings to keep.
TEST(Install, WhatIsNoIntactCopyIsReplacedByTheShippedProgram) {
  Tmux t;
  const std::string destdir = t.Dir + "/stage";
  const std::string installed = destdir + "/usr/bin/quorvale";
  const std::string shipped = ReadFile(BuiltProgram());
  std::string changed = OlderBuild(shipped);
  changed[changed.size() - 229 + LanguageAt] = 1;  // settings, the record not made anew
  const std::string stripped = t.Dir + "/stripped";
  Shell("cp " + Quote(BuiltProgram()) + " " + Quote(stripped) + " && strip " + Quote(stripped));
  ASSERT_LT(ReadFile(stripped).size(), shipped.size());

  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"damaged", changed},
      {"stripped", ReadFile(stripped)},
      {"another program", ReadFile("/bin/true")},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Shell("mkdir -p " + Quote(destdir + "/usr/bin"));
    WriteFile(installed, c.Bytes);
    int status = -1;
    const std::string said = Install("/usr", destdir, &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("-- Installing: " + installed +
                        " (the file there was no intact copy: shipped settings)"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadFile(installed), shipped);
    EXPECT_EQ(ModeOf(installed), 0755u);
  }
  // Recorded as the other files are, without DESTDIR.
  const std::string manifest = ReadFile(QUORVALE_BUILD_DIR "/install_manifest.txt");
  EXPECT_NE(manifest.find("/usr/bin/quorvale\n"), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find(destdir), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("/usr/share/doc/quorvale/README.md"), std::string::npos) << manifest;
}

// A program file that was changed after the build is not installed, and what is there stays.
TEST(Install, AStrippedProgramIsRefused) {
  Tmux t;
  const std::string stripped = t.Dir + "/stripped";
  const std::string target = t.Dir + "/installed";
  Shell("cp " + Quote(BuiltProgram()) + " " + Quote(stripped) + " && strip " + Quote(stripped));
  const std::string before = OlderBuild(ReadFile(BuiltProgram()));
  WriteFile(target, before);
  int status = -1;
  const std::string said = Shell(
      Quote(QUORVALE_ATTACH) + " --install " + Quote(stripped) + " " + Quote(target) + " 2>&1",
      &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find(stripped + " is damaged or changed"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(target), before);
}

}  // namespace
}  // namespace quorvale::e2e
