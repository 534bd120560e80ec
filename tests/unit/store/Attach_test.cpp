/*
 * Checks how ForInstall joins a newly built program with the settings of the copy already
 * installed. A program file consists of program bytes, an integrity record and the settings block,
 * and the record covers everything except itself. The helpers build a shipped file and an older
 * copy that differ in program, length and settings. An intact older copy must hand over its block,
 * and in every other case tested the shipped file must come out unchanged.
 */
#include "store/Attach.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ProgramImage.h"
#include "store/Integrity.h"

namespace quorvale {
namespace {

constexpr std::size_t TailSize = IntegritySize + BlockSize;
using Bytes = std::vector<uint8_t>;

// Each byte is one more than the last, wrapping after 255. Blocks with different first values
// differ at every position, so a mix of two blocks cannot pass for either.
std::array<uint8_t, BlockSize> BlockOf(uint8_t first) {
  std::array<uint8_t, BlockSize> block{};
  for (std::size_t i = 0; i < BlockSize; ++i) block[i] = static_cast<uint8_t>(first + i);
  return block;
}

// The new program as the build makes it: FakeProgramSize program bytes and the shipped block.
Bytes Shipped(const TempDir& dir) { return ReadBytes(MakeProgramFile(dir.Path(), BlockOf(1))); }

// An older build with settings of its own: another program part, of another length.
Bytes OlderCopy(std::span<const uint8_t, BlockSize> block) {
  Bytes file(3000 + TailSize);
  for (std::size_t i = 0; i < 3000; ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  // The block must be in place before the checksum is taken, because the checksum covers it. The
  // record's own bytes are left out, so they can be filled in last, lowest byte first.
  std::copy(block.begin(), block.end(), file.end() - BlockSize);
  const uint32_t crc = IntegrityOf(file);
  for (std::size_t i = 0; i < IntegritySize; ++i)
    file[3000 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return file;
}

TEST(Install, AnIntactOlderCopyKeepsItsBlockInTheNewProgram) {
  TempDir dir;
  const Bytes shipped = Shipped(dir);
  const auto settings = BlockOf(100);
  const Bytes older = OlderCopy(settings);
  ASSERT_TRUE(IntegrityHolds(older));

  const Installation result = ForInstall(shipped, &older);
  EXPECT_TRUE(result.SettingsKept);
  ASSERT_EQ(result.File.size(), shipped.size());
  EXPECT_EQ(Bytes(result.File.begin(), result.File.end() - TailSize),
            Bytes(shipped.begin(), shipped.end() - TailSize));
  EXPECT_EQ(Bytes(result.File.end() - BlockSize, result.File.end()),
            Bytes(settings.begin(), settings.end()));
  // The result joins the new program with the old block, so neither input's record fits it and a
  // new one has to be computed.
  EXPECT_TRUE(IntegrityHolds(result.File));
  // Installed again, the same file: nothing drifts from one upgrade to the next.
  EXPECT_EQ(ForInstall(shipped, &result.File).File, result.File);
}

TEST(Install, WhatIsNoIntactCopyIsReplacedByTheShippedFile) {
  TempDir dir;
  const Bytes shipped = Shipped(dir);
  const Bytes older = OlderCopy(BlockOf(100));
  // Works on a fresh copy each time and flips a single bit, so each case has exactly one fault.
  auto flipped = [&](std::size_t at) {
    Bytes file = older;
    file[at] ^= 0x10;
    return file;
  };
  // Only a tail, its record holding: no program in front of it.
  Bytes tailOnly(TailSize);
  // The record is made to match, so this file passes the checksum and can be turned down only for
  // having no program bytes.
  tailOnly[IntegritySize] = 9;
  const uint32_t crc = IntegrityOf(tailOnly);
  for (std::size_t i = 0; i < IntegritySize; ++i)
    tailOnly[i] = static_cast<uint8_t>(crc >> (8 * i));

  const struct {
    const char* What;
    Bytes Installed;
  } cases[] = {
      {"empty file", {}},
      {"shorter than a block", Bytes(100, 0x41)},
      {"only a tail", tailOnly},
      {"a program byte changed", flipped(10)},
      {"a block byte changed", flipped(older.size() - 1)},
      {"the record changed", flipped(older.size() - TailSize)},
      {"stripped: the tail cut off", Bytes(older.begin(), older.end() - TailSize)},
      {"another program", Bytes(6000, 0x90)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const Installation result = ForInstall(shipped, &c.Installed);
    EXPECT_FALSE(result.SettingsKept);
    EXPECT_EQ(result.File, shipped);
  }
  // A null pointer stands for no installed copy at all, as at a first installation.
  const Installation first = ForInstall(shipped, nullptr);
  EXPECT_FALSE(first.SettingsKept);
  EXPECT_EQ(first.File, shipped);
}

}  // namespace
}  // namespace quorvale
