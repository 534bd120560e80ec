#include "store/Integrity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace quorvale {
namespace {

// The CRC-32 bit by bit, as the records of existing program files were made.
uint32_t BitwiseCrc(std::span<const uint8_t> bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

TEST(Crc32, FedInAnyPiecesIsTheCrcOfTheWhole) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(300 * 1024 + 5);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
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

}  // namespace
}  // namespace quorvale
