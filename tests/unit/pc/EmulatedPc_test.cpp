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

}  // namespace
}  // namespace quorvale
