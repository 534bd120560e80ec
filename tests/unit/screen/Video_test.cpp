// Window-relative writes, clipping, frames and titles, saved rectangles, the window state and
// both store paths, on the fake host.
#include "screen/Video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "FakePc.h"
#include "GoldenDump.h"
#include "screen/Popup.h"

namespace quorvale {
namespace {

// Records the retrace and interrupt traffic of the snow-free path: '0'/'1' for each status read,
// 'D' and 'E' for interrupts off and on.

class VideoTest : public ::testing::Test {
 protected:
  FakePc Host;  // its Bus records every port read and interrupt flag change
  TextScreen Screen{Host.Pc};

  uint8_t* Segment() {
    return Host.Pc.VideoMemory(Host.Pc.VideoMode() == 7 ? MonoSegment : ColorSegment);
  }
  std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(Segment(), Segment() + 0x10000); }

  // Every cell of the screen a different character and attribute.
  void FillPattern() {
    uint8_t* mem = Segment();
    for (int i = 0; i < 2000; ++i) {
      mem[i * 2] = static_cast<uint8_t>('!' + i % 90);
      mem[i * 2 + 1] = static_cast<uint8_t>(i * 7);
    }
  }

  // Offsets of the cells that differ from before.
  std::vector<int> ChangedCells(const std::vector<uint8_t>& before) {
    std::vector<int> cells;
    const uint8_t* mem = Segment();
    const uint8_t* was = before.data();
    for (int off = 0; off < 0x10000; off += 2)
      if (mem[off] != was[off] || mem[off + 1] != was[off + 1]) cells.push_back(off / 2);
    return cells;
  }
};

// --- Clipping and placement ---

struct WriteCase {
  const char* Name;
  uint8_t X, Y;
  std::string Text;
  int Written;      // cells written
  int Column, Row;  // screen position (from 1) of the first
};

TEST_F(VideoTest, WriteStringIsClippedToTheWindow) {
  // A window of W = 10, H = 5 at columns 11..20, rows 6..10.
  const WriteCase cases[] = {
      {"top left", 1, 1, "ABC", 3, 11, 6},
      {"bottom row", 1, 5, "ABC", 3, 11, 10},
      {"last column writes one", 10, 1, "ABC", 1, 20, 6},
      {"cut at the right edge", 8, 2, "ABCDEFG", 3, 18, 7},
      {"X = W + 1", 11, 1, "ABC", 0, 0, 0},
      {"Y = H + 1", 1, 6, "ABC", 0, 0, 0},
      {"X = 0", 0, 1, "ABC", 0, 0, 0},
      {"Y = 0", 1, 0, "ABC", 0, 0, 0},
      {"column passes 255", 250, 1, "ABC", 0, 0, 0},
      {"empty string", 1, 1, "", 0, 0, 0},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Host.Pc.SetWindow(11, 6, 20, 10);
    FillPattern();
    auto before = Snapshot();
    WriteString(Screen, c.X, c.Y, c.Text, 0x4E);
    auto changed = ChangedCells(before);
    ASSERT_EQ(static_cast<int>(changed.size()), c.Written);
    if (c.Written == 0) continue;
    EXPECT_EQ(changed.front(), (c.Row - 1) * 80 + c.Column - 1);
    EXPECT_EQ(changed.back() - changed.front() + 1, c.Written);  // consecutive, never wrapping
    EXPECT_EQ(Host.TextAt(c.Column, c.Row, c.Written),
              c.Text.substr(0, static_cast<std::size_t>(c.Written)));
    EXPECT_EQ(Host.AttrAt(c.Column, c.Row), 0x4E);
  }
}

TEST_F(VideoTest, XZeroIsClippedInAWindowAtTheLeftEdge) {
  Host.Pc.SetWindow(1, 1, 80, 25);
  FillPattern();
  auto before = Snapshot();
  WriteString(Screen, 0, 3, "ABC", 0x1F);
  WriteRun(Screen, 0, 3, 5, 'x', 0x1F);
  EXPECT_TRUE(ChangedCells(before).empty());
}

TEST_F(VideoTest, WriteRunCountsAreCutAtTheRightEdge) {
  struct {
    uint8_t X, Count;
    int Written;
  } const cases[] = {{1, 0, 0}, {1, 4, 4}, {5, 255, 6}, {10, 10, 1}, {11, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "X " << int(c.X) << " count " << int(c.Count));
    Host.Pc.SetWindow(11, 6, 20, 10);
    FillPattern();
    auto before = Snapshot();
    WriteRun(Screen, c.X, 2, c.Count, 0xB1, 0x5A);
    auto changed = ChangedCells(before);
    ASSERT_EQ(static_cast<int>(changed.size()), c.Written);
    for (int cell : changed) {
      EXPECT_EQ(cell / 80, 6);  // row 7, the window's second
      EXPECT_EQ(Segment()[cell * 2], 0xB1);
      EXPECT_EQ(Segment()[cell * 2 + 1], 0x5A);
    }
  }
}

// --- Frames and titles ---

struct TitleCase {
  const char* Name;
  int Width;
  std::string Title;
  std::string TopRow;  // the window's top row and the cell right of it
};

TEST_F(VideoTest, TitlesSitInTheTopEdge) {
  const TitleCase cases[] = {
      {"no title: unbroken edge", 12, "", "╔══════════╗."},
      {"even remainder: equal runs", 12, "Ab", "╔═══╡Ab╞═══╗."},
      {"odd remainder: longer run on the right", 12, "Abc", "╔══╡Abc╞═══╗."},
      {"W - 2: marks replace the corners", 12, "ABCDEFGHIJ", "╡ABCDEFGHIJ╞."},
      {"W - 1: cut, left mark clipped", 12, "ABCDEFGHIJK", "ABCDEFGHIJ═╞."},
      {"W: cut, both marks clipped", 12, "ABCDEFGHIJKL", "ABCDEFGHIJ═╗."},
      {"longer than 63: cut to 63", 79, std::string(63, 'a') + "ZZZZZZZ",
       "╔══════╡" + std::string(63, 'a') + "╞══════╗."},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    uint8_t* mem = Segment();
    for (int i = 0; i < 2000; ++i) mem[i * 2] = '.', mem[i * 2 + 1] = 0x07;
    Host.Pc.SetWindow(1, 2, static_cast<uint8_t>(c.Width), 5);
    DrawFrame(Screen, c.Title, StandardFrame, 0x1F, 0x1E);
    std::string row = DumpText(Host, 1, 2, c.Width + 1, 2);
    EXPECT_EQ(row, c.TopRow + "\n");
  }
}

TEST_F(VideoTest, FrameGoldenWithTitleAttributes) {
  Host.Pc.SetWindow(3, 2, 10, 5);
  DrawFrame(Screen, "Hi", StandardFrame, 0x1F, 0x1E);
  EXPECT_EQ(DumpRect(Host, 2, 1, 11, 6),
            "          \n"
            " ╔═╡Hi╞═╗ \n"
            " ║      ║ \n"
            " ║      ║ \n"
            " ╚══════╝ \n"
            "          \n"
            "07070707070707070707\n"
            "071E1E1E1F1F1E1E1E07\n"
            "071E0707070707071E07\n"
            "071E0707070707071E07\n"
            "071E1E1E1E1E1E1E1E07\n"
            "07070707070707070707\n");
}

TEST_F(VideoTest, FrameShrinksTheWindowAndSkipsSidesAtHeightTwo) {
  Host.Pc.SetWindow(5, 5, 14, 6);  // W = 10, H = 2
  FillPattern();
  auto before = Snapshot();
  DrawFrame(Screen, "", StandardFrame, 0x1F, 0x1E);
  EXPECT_EQ(ChangedCells(before).size(), 20u);  // top and bottom rows only
  EXPECT_EQ(Host.TextAt(5, 5, 10), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(Host.TextAt(5, 6, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(Host.Pc.Window().WindowTopLeft, 0x0505);
  EXPECT_EQ(Host.Pc.Window().WindowBottomRight, 0x040C);

  Host.Pc.SetWindow(5, 5, 14, 9);
  DrawFrame(Screen, "", StandardFrame, 0x1F, 0x1E);
  EXPECT_EQ(Host.Pc.Window().WindowTopLeft, 0x0505);
  EXPECT_EQ(Host.Pc.Window().WindowBottomRight, 0x070C);
  EXPECT_EQ(RectBufferSize(Screen), 8 * 3 * 2);  // SaveRect now covers only the inside
}

// --- Rectangles ---

TEST_F(VideoTest, RectBufferSizeIsWidthTimesHeightTimesTwo) {
  Host.Pc.SetWindow(1, 1, 80, 25);
  EXPECT_EQ(RectBufferSize(Screen), 4000);
  Host.Pc.SetWindow(7, 3, 7, 3);
  EXPECT_EQ(RectBufferSize(Screen), 2);
  // Width and height are bytes: corners crossed by one give 255.
  Host.Pc.Window().WindowTopLeft = 0x0000;
  Host.Pc.Window().WindowBottomRight = 0x00FE;
  EXPECT_EQ(RectBufferSize(Screen), 255 * 1 * 2);
  Host.Pc.Window().WindowTopLeft = 0x0101;
  Host.Pc.Window().WindowBottomRight = 0xFFFF;
  EXPECT_EQ(RectBufferSize(Screen), static_cast<uint16_t>(255 * 255 * 2));
}

TEST_F(VideoTest, SaveRectNeverPassesTheBufferSize) {
  // 255 x 255 cells do not fit in 16 bits: the copy stops at the size the buffer was made for.
  Host.Pc.Window().WindowTopLeft = 0x0101;
  Host.Pc.Window().WindowBottomRight = 0xFFFF;
  std::vector<uint8_t> buffer(RectBufferSize(Screen));
  SaveRect(Screen, buffer.data());
  RestoreRect(Screen, buffer.data());
  SUCCEED();
}

TEST_F(VideoTest, SaveAndRestoreAreExactOnEveryAdapter) {
  for (Adapter adapter : {Adapter::Vga, Adapter::Cga, Adapter::Mono, Adapter::Mono40}) {
    SCOPED_TRACE(static_cast<int>(adapter));
    Host.SetAdapter(adapter);
    DecideSnowFlag(Screen);
    FillPattern();
    Host.Pc.SetWindow(3, 4, 17, 12);
    auto before = Snapshot();
    std::vector<uint8_t> buffer(RectBufferSize(Screen));
    Host.Bus.clear();
    SaveRect(Screen, buffer.data());
    EXPECT_EQ(buffer[0], before[static_cast<std::size_t>((3 * Host.Pc.ScreenColumns() + 2) * 2)]);
    Host.Pc.ClearWindow();
    WriteRun(Screen, 2, 2, 5, 'x', 0x70);
    RestoreRect(Screen, buffer.data());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(Host.Pc.InterruptsDisabled());
    if (adapter == Adapter::Cga) {
      // Saved and restored once each, every cell through the retrace protocol.
      int cells = 15 * 9 * 2 + 5;
      EXPECT_EQ(std::count(Host.Bus.begin(), Host.Bus.end(), 'D'), cells);
      EXPECT_TRUE(std::regex_match(Host.Bus, std::regex("(1*0D0*1E)+")));
    } else {
      EXPECT_TRUE(Host.Bus.empty());
    }
  }
}

TEST_F(VideoTest, BlockCopiesGiveWhatTheCellByCellPathGives) {
  // Rows copied in one block must give the same cells as the retrace-waiting path, also where a
  // row runs past the end of the segment (its offsets wrap to 0) and where the buffer ends inside
  // a row. 255 columns put row 128, column 125 at offset 65530: three cells before the wrap.
  struct Result {
    std::vector<std::vector<uint8_t>> Memory;  // after each step
    std::vector<uint8_t> Buffer;
    std::string Trace;
  };
  auto run = [&](bool snow) {
    Host.Pc.SetAdapter(VideoAdapter{.Columns = 255, .FontRows = 0, .RetraceToggles = true});
    Screen.SnowFlag = snow;
    uint8_t* mem = Segment();
    for (int i = 0; i < 0x10000; ++i) mem[i] = static_cast<uint8_t>(i * 31 + i / 256);
    Host.Pc.Window().WindowTopLeft = 128 << 8 | 125;
    Host.Pc.Window().WindowBottomRight = 130 << 8 | 134;  // W = 10, H = 3
    Host.Bus.clear();
    Result r;
    r.Buffer.resize(RectBufferSize(Screen));
    SaveRect(Screen, r.Buffer.data());
    std::vector<uint8_t> changed = r.Buffer;
    for (uint8_t& b : changed) b ^= 0x5A;
    RestoreRect(Screen, changed.data(), 25);  // one row and two cells; the odd byte stays
    r.Memory.push_back(Snapshot());
    for (uint8_t& b : changed) b ^= 0xFF;
    RestoreRect(Screen, changed.data());
    r.Memory.push_back(Snapshot());
    WriteRun(Screen, 1, 1, 10, 'r', 0x2A);
    WriteString(Screen, 2, 2, "block", 0x3B);
    r.Memory.push_back(Snapshot());
    r.Trace = Host.Bus;
    return r;
  };
  Result cellByCell = run(true);
  Result block = run(false);
  EXPECT_EQ(block.Buffer, cellByCell.Buffer);
  ASSERT_EQ(block.Memory.size(), cellByCell.Memory.size());
  for (std::size_t step = 0; step < block.Memory.size(); ++step)
    EXPECT_TRUE(block.Memory[step] == cellByCell.Memory[step]) << "step " << step;
  EXPECT_EQ(block.Memory.back()[0], 'r');  // the fourth cell of the run, past the wrap
  EXPECT_EQ(block.Memory.back()[65530], 'r');
  EXPECT_TRUE(block.Trace.empty());
  EXPECT_FALSE(cellByCell.Trace.empty());
}

// A write counts the rows of the screen it changes as written: exactly those on a running
// board's paths (a string in the window, text at a place), every row where a store may wrap or
// waits for the retrace (a CGA's); random writes of both on every adapter never change a row of
// the screen that is not counted.
TEST_F(VideoTest, WritesCountTheRowsOfTheScreenTheyChange) {
  Host.Pc.SetWindow(1, 1, 80, 25);
  Host.Pc.ClearRowsWritten();
  WriteString(Screen, 3, 5, "12:00:00", 0x1E);
  EXPECT_EQ(Host.Pc.RowsWritten(), 1u << 4);
  Host.Pc.ClearRowsWritten();
  PutText(Screen, 78, 3, "ABCDE", 0x4F);
  EXPECT_EQ(Host.Pc.RowsWritten(), 1u << 2 | 1u << 3);

  std::mt19937 random(7);
  auto below = [&](unsigned n) { return static_cast<uint8_t>(random() % n); };
  for (Adapter adapter : {Adapter::Vga, Adapter::Cga, Adapter::Mono, Adapter::Mono40}) {
    Host.SetAdapter(adapter);
    DecideSnowFlag(Screen);
    SelectVideoSegment(Screen);
    for (int i = 0; i < 300; ++i) {
      Host.Pc.SetWindow(static_cast<uint8_t>(1 + below(40)), static_cast<uint8_t>(1 + below(12)),
                        static_cast<uint8_t>(41 + below(40)), static_cast<uint8_t>(13 + below(13)));
      const uint8_t x = below(90), y = below(28);
      const std::string text(below(100), static_cast<char>('a' + i % 26));
      const std::vector<uint8_t> before(Host.Pc.ScreenCells(), Host.Pc.ScreenCells() + ScreenBytes);
      Host.Pc.ClearRowsWritten();
      if (i % 2 == 0)
        WriteString(Screen, x, y, text, static_cast<uint8_t>(i));
      else
        PutText(Screen, x, y, text, static_cast<uint8_t>(i));
      const uint32_t written = Host.Pc.RowsWritten();
      for (int row = 0; row < ScreenHeight; ++row) {
        const std::size_t at = static_cast<std::size_t>(row) * ScreenWidth * 2;
        const bool changed =
            std::memcmp(Host.Pc.ScreenCells() + at, before.data() + at, ScreenWidth * 2) != 0;
        EXPECT_TRUE(!changed || (written & (1u << row)) != 0)
            << "adapter " << static_cast<int>(adapter) << " write " << i << " row " << row;
      }
    }
  }
}

TEST_F(VideoTest, EveryStoreWaitsForTheRetraceOnACga) {
  Host.SetAdapter(Adapter::Cga);
  DecideSnowFlag(Screen);
  ASSERT_TRUE(Screen.SnowFlag);
  Host.Pc.SetWindow(1, 1, 80, 25);
  WriteString(Screen, 1, 1, "Hello", 0x1F);
  WriteRun(Screen, 1, 2, 3, '-', 0x1F);
  EXPECT_EQ(std::count(Host.Bus.begin(), Host.Bus.end(), 'D'), 8);
  EXPECT_TRUE(std::regex_match(Host.Bus, std::regex("(1*0D0*1E){8}")));
  EXPECT_EQ(Host.TextAt(1, 1, 5), "Hello");
}

TEST_F(VideoTest, SnowFlagFollowsTheVideoBios) {
  struct {
    Adapter Kind;
    bool Snow;
    uint16_t Segment;
  } const cases[] = {{Adapter::Vga, false, ColorSegment},
                     {Adapter::Cga, true, ColorSegment},
                     {Adapter::Mono, false, MonoSegment},
                     {Adapter::Mono40, false, MonoSegment}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    Host.SetAdapter(c.Kind);
    DecideSnowFlag(Screen);
    SelectVideoSegment(Screen);
    EXPECT_EQ(Screen.SnowFlag, c.Snow);
    EXPECT_EQ(Screen.VideoSegment, c.Segment);
  }
}

TEST_F(VideoTest, SnowAndSegmentRulesOnOtherBiosAnswers) {
  struct {
    uint8_t Mode, FontRows;
    uint16_t Equipment;
    bool Snow;
    uint16_t Segment;
  } const cases[] = {
      {0, 0, 0x0010, true, MonoSegment},  // 40 x 25 colour: no 10b in bits 4-5
      {2, 0, 0x0000, true, MonoSegment},
      {3, 0, 0xFFEF, true, ColorSegment},   // other bits of the equipment word do not matter
      {4, 0, 0x0020, false, ColorSegment},  // a graphics mode
      {3, 7, 0x0020, false, ColorSegment},  // an EGA answers the font query
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "mode " << int(c.Mode) << " equipment " << std::hex << c.Equipment);
    Host.Pc.SetAdapter(
        VideoAdapter{.Mode = c.Mode, .Equipment = c.Equipment, .FontRows = c.FontRows});
    DecideSnowFlag(Screen);
    SelectVideoSegment(Screen);
    EXPECT_EQ(Screen.SnowFlag, c.Snow);
    EXPECT_EQ(Screen.VideoSegment, c.Segment);
  }
}

TEST_F(VideoTest, MonochromeWritesUseB000AndTheColumnCount) {
  auto colourBefore = std::vector<uint8_t>(Host.Pc.VideoMemory(ColorSegment),
                                           Host.Pc.VideoMemory(ColorSegment) + 4000);
  Host.SetAdapter(Adapter::Mono40);
  Host.Pc.SetWindow(2, 3, 40, 25);
  WriteString(Screen, 1, 1, "Mono", 0x70);
  const uint8_t* mono = Host.Pc.VideoMemory(MonoSegment);
  int offset = (2 * 40 + 1) * 2;
  EXPECT_EQ(mono[offset], 'M');
  EXPECT_EQ(mono[offset + 6], 'o');
  EXPECT_EQ(mono[offset + 7], 0x70);
  EXPECT_EQ(0, std::memcmp(colourBefore.data(), Host.Pc.VideoMemory(ColorSegment), 4000));
}

// --- Window state ---

TEST_F(VideoTest, WindowStateComesBackWhole) {
  Host.Pc.SetWindow(10, 5, 30, 15);
  Host.Pc.GotoXY(4, 3);
  Host.Pc.Window().TextAttribute = 0x3B;
  WindowState state;
  SaveWindowState(Screen, state);
  EXPECT_EQ(state.CursorX, 4);
  EXPECT_EQ(state.CursorY, 3);

  Host.Pc.SetWindow(1, 1, 80, 25);
  Host.Pc.GotoXY(70, 20);
  Host.Pc.Window().TextAttribute = 0x07;
  RestoreWindowState(Screen, state);
  EXPECT_EQ(Host.Pc.Window().WindowTopLeft, 0x0409);
  EXPECT_EQ(Host.Pc.Window().WindowBottomRight, 0x0E1D);
  EXPECT_EQ(Host.Pc.Window().TextAttribute, 0x3B);
  EXPECT_EQ(Host.Pc.CursorColumn(), 12);
  EXPECT_EQ(Host.Pc.CursorRow(), 6);

  // A cursor outside the restored window is left where it is.
  WindowState outside = state;
  outside.CursorX = 40;
  Host.Pc.GotoXY(1, 1);
  RestoreWindowState(Screen, outside);
  EXPECT_EQ(Host.Pc.CursorColumn(), 9);
  EXPECT_EQ(Host.Pc.CursorRow(), 4);
}

}  // namespace
}  // namespace quorvale
