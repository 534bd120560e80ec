/*
 * Supplies the tests of saving with blocks, a save through a file layer that can fail, and checks
 * of the outcome. CallsOfASave runs a save with no fault chosen, and its count gives the range of
 * calls a test can make fail.
 */
#include "SaveCases.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "FakeHost.h"
#include "FaultyFiles.h"
#include "ProgramImage.h"

namespace quorvale {

Block SampleBlock() {
  Block block{};
  for (std::size_t i = 0; i < BlockSize; ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
  return block;
}

void PutName(Block& block, int field, std::string_view name) {
  // Field 3 starts at byte 42, with its text from 43; a name of at most 20 bytes stays inside its
  // field.
  const std::size_t at = static_cast<std::size_t>(field - 1) * 21;
  block[at] = static_cast<uint8_t>(name.size());
  std::memcpy(block.data() + at + 1, name.data(), name.size());
}

Block Edited(uint8_t language) {
  Block record = SampleBlock();
  PutName(record, 3, "Moscow");
  // The sample holds 0xA6 here and 0xF6 at 207, so both bytes really change.
  record[191] = 0xF4;
  record[207] = 4;
  record[LanguageOffset] = language;
  return record;
}

void ExpectOldOrNew(const std::string& path, const std::vector<uint8_t>& old, const Block& saved) {
  constexpr std::size_t TailSize = IntegritySize + BlockSize;
  const std::vector<uint8_t> now = ReadBytes(path);
  // Stops here on a different size, because the last comparison would read past the end of a
  // shorter file.
  ASSERT_EQ(now.size(), old.size());
  EXPECT_TRUE(IntegrityHolds(now));
  EXPECT_TRUE(now == old || BlockOf(now) == BytesOf(saved));
  EXPECT_TRUE(std::equal(old.begin(), old.end() - TailSize, now.begin()));
}

void SaveEditedThrough(const std::string& path, FaultyFiles& files) {
  FakeHost host;
  host.ExecutablePath = path;
  SelfStore store(host);
  Block record{};
  LoadConfig(store, Bytes(record));
  // Set only after the load, so call 0 of this layer belongs to the save.
  host.FileLayer = &files;
  Block edited = Edited();
  SaveConfig(store, Bytes(edited));
}

long CallsOfASave(const std::string& dir) {
  const std::string path = MakeProgramFile(dir, SampleBlock(), "counted");
  FaultyFiles files;
  SaveEditedThrough(path, files);
  std::filesystem::remove(path);
  return files.Calls;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

bool EndedBy(int status, int sig) {
  if (WIFSIGNALED(status)) return WTERMSIG(status) == sig;
  // A handled SIGTERM (15) exits with 143, while SIGINT exits with 255.
  return WIFEXITED(status) && WEXITSTATUS(status) == (sig == SIGINT ? 255 : 128 + sig);
}

}  // namespace quorvale
