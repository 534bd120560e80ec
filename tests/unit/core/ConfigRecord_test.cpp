// The record a fresh copy ships with, and the build tool that attaches it to the program.
#include "core/ConfigRecord.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "ProgramFile.h"
#include "store/SelfStore.h"

namespace quorvale {
namespace {

// The block a fresh copy ships with, byte for byte: names padded with blanks, signed hours as
// two's complement, colour words little-endian.
TEST(ShippedBlock, HoldsTheValuesOfAFreshCopy) {
  std::vector<uint8_t> expected;
  for (std::string name : {"Aschaffenburg", "New York", "Moskau", "Sydney", "Peking",
                           "San Francisco", "Rio de Janeiro", "Hong Kong", "Greenwich Mean Time"}) {
    expected.push_back(static_cast<uint8_t>(name.size()));
    name.resize(20, ' ');
    expected.insert(expected.end(), name.begin(), name.end());
  }
  expected.insert(expected.end(), {0x00, 0xFA, 0x03, 0x09, 0x08, 0xF7, 0xFD, 0x07, 0xFF});
  expected.insert(expected.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF});
  expected.insert(expected.end(), {9, 0, 0});
  for (uint8_t color :
       std::initializer_list<uint8_t>{0x71, 0x07, 0x01, 0x1F, 0x01, 0x1E, 0x07, 0x0E, 0x04})
    expected.insert(expected.end(), {color, 0});
  expected.push_back(1);
  ASSERT_EQ(expected.size(), BlockSize);
  const ConfigRecord shipped = ShippedConfig();
  const auto* p = reinterpret_cast<const uint8_t*>(&shipped);
  EXPECT_EQ(std::vector<uint8_t>(p, p + BlockSize), expected);
}

// The build tool's output is a complete program file with the shipped block.
TEST(AttachTool, AppendsIntegrityRecordAndShippedBlock) {
  const char* build = std::getenv("QUORVALE_BUILD_DIR");
  const std::string tool = build ? std::string(build) + "/quorvale_attach" : "";
  if (tool.empty() || ::access(tool.c_str(), X_OK) != 0)
    GTEST_SKIP() << "quorvale_attach not built";
  TempDir dir;
  std::vector<uint8_t> bare(3000);
  for (std::size_t i = 0; i < bare.size(); ++i) bare[i] = static_cast<uint8_t>(i * 7);
  WriteBytes(dir.Path() + "/bare", bare);
  const std::string out = dir.Path() + "/quorvale";
  ASSERT_EQ(std::system((tool + " " + dir.Path() + "/bare " + out).c_str()), 0);

  const std::vector<uint8_t> file = ReadBytes(out);
  ASSERT_EQ(file.size(), bare.size() + IntegritySize + BlockSize);
  EXPECT_TRUE(std::equal(bare.begin(), bare.end(), file.begin()));
  EXPECT_TRUE(IntegrityHolds(file));
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"bare", "quorvale"}));

  FakeHost host;
  host.ExecutablePath = out;
  SelfStore store(host);
  ConfigRecord record{};
  LoadConfig(store, std::span<uint8_t, BlockSize>(reinterpret_cast<uint8_t*>(&record), BlockSize));
  const ConfigRecord shipped = ShippedConfig();
  EXPECT_EQ(std::memcmp(&record, &shipped, BlockSize), 0);
}

}  // namespace
}  // namespace quorvale
