#include "pc/EmulatedPc.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace quorvale {
namespace {

TEST(EmulatedPc, BothSegmentsStartBlankInLightGreyAndKeepWhatIsWritten) {
  EmulatedPc pc;
  for (uint16_t segment : {ColorSegment, MonoSegment}) {
    uint8_t* memory = pc.VideoMemory(segment);
    ASSERT_NE(memory, nullptr);
    std::size_t blanks = 0;
    for (std::size_t i = 0; i < 0x10000; i += 2)
      blanks += memory[i] == ' ' && memory[i + 1] == 0x07;
    EXPECT_EQ(blanks, 0x8000u) << segment;
    memory[0xFFFF] = 0x4E;
    EXPECT_EQ(pc.VideoMemory(segment), memory);
    EXPECT_EQ(pc.VideoMemory(segment)[0xFFFF], 0x4E);
  }
  EXPECT_NE(pc.VideoMemory(ColorSegment), pc.VideoMemory(MonoSegment));
  EXPECT_EQ(pc.VideoMemory(0xA000), nullptr);
}

// The rows of the screen a writer may have changed: every row for memory taken whole, only the
// rows of the bytes for memory taken for some bytes, none for the monochrome segment (not the
// screen); they add up until cleared.
TEST(EmulatedPc, CountsTheRowsOfTheScreenWrittenSinceTheyWereCleared) {
  EmulatedPc pc;
  EXPECT_EQ(pc.RowsWritten(), AllScreenRows);
  pc.ClearRowsWritten();
  EXPECT_EQ(pc.RowsWritten(), 0u);
  pc.VideoMemory(MonoSegment);
  pc.VideoMemory(MonoSegment, 0, 2);
  EXPECT_EQ(pc.RowsWritten(), 0u);
  pc.VideoMemory(ColorSegment);
  EXPECT_EQ(pc.RowsWritten(), AllScreenRows);

  struct Case {
    std::size_t Offset, Bytes;
    uint32_t Rows;
  };
  const Case cases[] = {
      {0, 2, 1u << 0},
      {158, 4, 1u << 0 | 1u << 1},    // across the end of a row
      {160, 160, 1u << 1},            // one row whole
      {320, 1, 1u << 2},              // one byte
      {3998, 2, 1u << 24},            // the last cell
      {3990, 100, 1u << 24},          // on past the screen
      {4000, 100, 0},                 // beyond the screen
      {0, 0, 0},                      // nothing
      {0, 4000, AllScreenRows},       // the screen whole
      {0xFFF0, 0x20, AllScreenRows},  // wrapping to the start
  };
  for (const Case& c : cases) {
    pc.ClearRowsWritten();
    EXPECT_EQ(pc.VideoMemory(ColorSegment, c.Offset, c.Bytes), pc.ScreenCells());
    EXPECT_EQ(pc.RowsWritten(), c.Rows) << c.Offset << " + " << c.Bytes;
  }
  pc.ClearRowsWritten();
  pc.VideoMemory(ColorSegment, 480, 2);
  pc.VideoMemory(ColorSegment, 3840, 2);
  EXPECT_EQ(pc.RowsWritten(), 1u << 3 | 1u << 24);
}

}  // namespace
}  // namespace quorvale
