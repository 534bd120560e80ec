#include "store/Integrity.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "store/SelfStore.h"

namespace quorvale {
namespace {

using Bytes = std::vector<uint8_t>;

// The CRC-32 bit by bit, as the records of existing program files were made.
uint32_t BitwiseCrc(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// zlib's crc32, continued from `start`: the value the records are defined by.
uint32_t ZlibCrc(std::span<const uint8_t> bytes, uint32_t start = 0) {
  return static_cast<uint32_t>(crc32_z(start, bytes.data(), bytes.size()));
}

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Crc32, FedInAnyPiecesIsTheCrcOfTheWhole) {
  std::mt19937 random(7);
  const Bytes bytes = RandomBytes(300 * 1024 + 5, 7);
  const uint32_t expected = BitwiseCrc(bytes);

  Crc32 whole;
  whole.Add(bytes);
  EXPECT_EQ(whole.Value(), expected);

  // Pieces of every size from 0 (a null span among them) to a few KiB, at odd offsets.
  Crc32 pieces;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = std::min<std::size_t>(random() % 5000, bytes.size() - done);
    pieces.Add(std::span<const uint8_t>(bytes).subspan(done, n));
    pieces.Add({});
    done += n;
  }
  EXPECT_EQ(pieces.Value(), expected);
}

TEST(Crc32, OfNothingIsZero) {
  Crc32 crc;
  crc.Add({});
  EXPECT_EQ(crc.Value(), 0u);
}

// Lengths around the widths the fast paths work in (16, 64 bytes and more) and a large odd
// one, each starting at every alignment within 16 bytes and continued from a CRC of its own.
TEST(Crc32, IsZlibsValueAtEveryLengthAndAlignment) {
  constexpr std::size_t Lengths[] = {
      0,   1,   2,   3,   4,    7,    8,    15,   16,        17,
      31,  32,  33,  63,  64,   65,   127,  128,  129,       191,
      255, 256, 257, 511, 1023, 4095, 4096, 4097, 65536 + 5, (1u << 20) + 3};
  const Bytes bytes = RandomBytes((1u << 20) + 3 + 16, 19);
  const Bytes prefix = RandomBytes(5, 23);
  for (std::size_t length : Lengths) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      const auto piece = std::span<const uint8_t>(bytes).subspan(offset, length);
      Crc32 alone;
      alone.Add(piece);
      EXPECT_EQ(alone.Value(), ZlibCrc(piece)) << length << " bytes at +" << offset;

      Crc32 continued;
      continued.Add(prefix);
      continued.Add(piece);
      EXPECT_EQ(continued.Value(), ZlibCrc(piece, ZlibCrc(prefix)))
          << length << " bytes at +" << offset << " after " << prefix.size();
    }
  }
}

TEST(Crc32, SplitAnywhereIsZlibsValue) {
  // Every single split of a buffer a few fast blocks long ...
  const Bytes small = RandomBytes(600, 29);
  const uint32_t smallExpected = ZlibCrc(small);
  for (std::size_t at = 0; at <= small.size(); ++at) {
    Crc32 crc;
    crc.Add(std::span<const uint8_t>(small).first(at));
    crc.Add(std::span<const uint8_t>(small).subspan(at));
    EXPECT_EQ(crc.Value(), smallExpected) << "split at " << at;
  }

  // ... and random split points across a large one, many pieces of one or a few bytes among
  // pieces of up to 200 KiB.
  const Bytes large = RandomBytes(3 * (1u << 20) + 7, 31);
  const uint32_t largeExpected = ZlibCrc(large);
  std::mt19937 random(37);
  for (int round = 0; round < 20; ++round) {
    Crc32 crc;
    std::size_t done = 0;
    while (done < large.size()) {
      const std::size_t most = random() % 3 == 0 ? 8 : 200 * 1024;
      const std::size_t n = std::min<std::size_t>(random() % (most + 1), large.size() - done);
      crc.Add(std::span<const uint8_t>(large).subspan(done, n));
      done += n;
    }
    EXPECT_EQ(crc.Value(), largeExpected) << "round " << round;
  }
}

// The built program: its record, stored little-endian before the block, is zlib's CRC-32 of
// everything else, and the check that runs at every start agrees.
TEST(Crc32, TheBuiltProgramsRecordHolds) {
  const char* build = std::getenv("QUORVALE_BUILD_DIR");
  if (build == nullptr) GTEST_SKIP() << "no build folder named";
  std::ifstream in(std::string(build) + "/quorvale", std::ios::binary);
  ASSERT_TRUE(in) << build << "/quorvale is not built";
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  constexpr std::size_t TailSize = IntegritySize + BlockSize;
  ASSERT_GT(file.size(), TailSize);

  const std::size_t record = file.size() - TailSize;
  uint32_t stored = 0;
  for (std::size_t i = 0; i < IntegritySize; ++i)
    stored |= static_cast<uint32_t>(file[record + i]) << (8 * i);
  const auto bytes = std::span<const uint8_t>(file);
  EXPECT_EQ(stored, ZlibCrc(bytes.subspan(record + IntegritySize), ZlibCrc(bytes.first(record))));
  EXPECT_EQ(IntegrityOf(file), stored);
}

}  // namespace
}  // namespace quorvale
