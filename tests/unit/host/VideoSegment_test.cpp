#include "host/VideoSegment.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvale {
namespace {

std::size_t BlankCells(const uint8_t* memory) {
  std::size_t blanks = 0;
  for (std::size_t i = 0; i < SegmentBytes; i += 2)
    blanks += memory[i] == ' ' && memory[i + 1] == 0x07;
  return blanks;
}

// How many pages of the segment lie in mappings of the blank page (by the process's map).
std::size_t MappedPages(const uint8_t* memory) {
  std::size_t pages = 0;
  const auto begin = reinterpret_cast<std::uintptr_t>(memory);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("quorvale-video") == std::string::npos) continue;
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream(line) >> std::hex >> from >> dash >> to;
    if (from >= begin && to <= begin + SegmentBytes) pages += (to - from) / 4096;
  }
  return pages;
}

// Every page of the segment shows the same blank page until it is written; a write changes its
// own page only, never another page or another segment.
TEST(VideoSegment, EveryPageBlankAndEachWrittenForItself) {
  SegmentMemory first = MappedBlankSegment();
  SegmentMemory second = MappedBlankSegment();
  ASSERT_NE(first.get(), nullptr);
  ASSERT_NE(second.get(), nullptr);
  EXPECT_EQ(MappedPages(first.get()), SegmentBytes / 4096);  // not the heap's blanks
  EXPECT_EQ(BlankCells(first.get()), SegmentBytes / 2);
  first[0] = 'Q';
  first[0x4001] = 0x4E;
  first[SegmentBytes - 1] = 0x1F;
  EXPECT_EQ(BlankCells(first.get()), SegmentBytes / 2 - 3);
  EXPECT_EQ(first[0], 'Q');
  EXPECT_EQ(first[0x4001], 0x4E);
  EXPECT_EQ(first[SegmentBytes - 1], 0x1F);
  EXPECT_EQ(first[0x1000], ' ');  // the next page, still the blank one
  EXPECT_EQ(first[0x3FFF], 0x07);
  EXPECT_EQ(BlankCells(second.get()), SegmentBytes / 2);
}

// The terminal host's PC on mapped segments: the same as the heap's for the program.
TEST(VideoSegment, APcOnMappedSegments) {
  EmulatedPc pc({}, MappedBlankSegment);
  for (uint16_t segment : {ColorSegment, MonoSegment}) {
    uint8_t* memory = pc.VideoMemory(segment);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(BlankCells(memory), SegmentBytes / 2) << segment;
    memory[0xFFFF] = 0x4E;
    EXPECT_EQ(pc.VideoMemory(segment)[0xFFFF], 0x4E);
  }
  pc.Window().TextAttribute = 0x1E;
  pc.ClearWindow();
  EXPECT_EQ(pc.ScreenCells()[0], ' ');
  EXPECT_EQ(pc.ScreenCells()[1], 0x1E);
  EXPECT_EQ(pc.ScreenCells()[ScreenBytes - 1], 0x1E);
  EXPECT_NE(pc.VideoMemory(ColorSegment), pc.VideoMemory(MonoSegment));
}

}  // namespace
}  // namespace quorvale
