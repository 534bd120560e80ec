// Random nested popups, opened and closed in stack order with text written into each, leave the
// video memory, the window, the cursor and the text attribute exactly as before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FakePc.h"
#include "screen/Popup.h"
#include "screen/Video.h"

namespace quorvale {
namespace {

struct ScreenState {
  std::vector<uint8_t> Colour, Mono;
  uint16_t TopLeft, BottomRight;
  uint8_t Attribute, CursorColumn, CursorRow, WhereX, WhereY;

  bool operator==(const ScreenState&) const = default;
  bool SameButCursor(const ScreenState& o) const {
    return Colour == o.Colour && Mono == o.Mono && TopLeft == o.TopLeft &&
           BottomRight == o.BottomRight && Attribute == o.Attribute;
  }
};

ScreenState Capture(FakePc& host) {
  const uint8_t* colour = host.Pc.VideoMemory(ColorSegment);
  const uint8_t* mono = host.Pc.VideoMemory(MonoSegment);
  return {std::vector<uint8_t>(colour, colour + 0x10000),
          std::vector<uint8_t>(mono, mono + 0x10000),
          host.Pc.Window().WindowTopLeft,
          host.Pc.Window().WindowBottomRight,
          host.Pc.Window().TextAttribute,
          host.Pc.CursorColumn(),
          host.Pc.CursorRow(),
          host.Pc.WhereX(),
          host.Pc.WhereY()};
}

struct Inside {
  int X1, Y1, X2, Y2;  // absolute, may be empty
  bool HasCells() const { return X1 <= X2 && Y1 <= Y2; }
};

class PopupStackProperty : public ::testing::TestWithParam<Adapter> {};

TEST_P(PopupStackProperty, NestedPopupsRestoreEverything) {
  std::mt19937 random(20240611u + static_cast<unsigned>(GetParam()));
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto byte = [&] { return static_cast<uint8_t>(pick(0, 255)); };

  for (int round = 0; round < 60; ++round) {
    FakePc host;
    host.SetAdapter(GetParam());
    TextScreen screen{host.Pc};
    SelectVideoSegment(screen);
    DecideSnowFlag(screen);
    for (uint16_t segment : {ColorSegment, MonoSegment}) {
      uint8_t* mem = host.Pc.VideoMemory(segment);
      for (int i = 0; i < 4000; ++i) mem[i] = byte();
    }
    uint8_t wx1 = static_cast<uint8_t>(pick(1, 80)), wy1 = static_cast<uint8_t>(pick(1, 25));
    host.Pc.SetWindow(wx1, wy1, static_cast<uint8_t>(pick(wx1, 80)),
                      static_cast<uint8_t>(pick(wy1, 25)));
    host.Pc.GotoXY(static_cast<uint8_t>(pick(1, 3)), static_cast<uint8_t>(pick(1, 3)));
    host.Pc.Window().TextAttribute = byte();

    const ScreenState initial = Capture(host);
    std::vector<ScreenState> beforeOpen;
    std::vector<Inside> insides;
    int steps = pick(1, 40);
    for (int step = 0; step < steps || !beforeOpen.empty(); ++step) {
      bool open = step < steps && (beforeOpen.empty() || pick(0, 2) > 0);
      if (open) {
        beforeOpen.push_back(Capture(host));
        int x1 = pick(1, 79), y1 = pick(1, 24);
        int x2 = pick(x1 + 1, 80), y2 = pick(y1 + 1, 25);
        std::string title(static_cast<std::size_t>(pick(0, 70)), ' ');
        for (char& c : title) c = static_cast<char>(byte());
        // Junction rows lie 7 and 14 rows below the top: only popups as tall as the board get them.
        int layout = pick(0, 10);
        if ((layout >= 4 && layout <= 6 && y2 - y1 < 8) ||
            (layout >= 7 && layout <= 9 && y2 - y1 < 15))
          layout = 0;
        OpenWindow(screen, static_cast<uint8_t>(x1), static_cast<uint8_t>(y1),
                   static_cast<uint8_t>(x2), static_cast<uint8_t>(y2), static_cast<uint8_t>(layout),
                   title, byte(), byte());
        insides.push_back({x1 + 1, y1 + 1, x2 - 1, y2 - 1});
        // Write into the inside: at absolute positions, through the window, and move the
        // cursor and change the attribute as the menus do.
        const Inside& in = insides.back();
        for (int k = pick(0, 4); k > 0 && in.HasCells(); --k) {
          int x = pick(in.X1, in.X2), y = pick(in.Y1, in.Y2);
          std::string text(static_cast<std::size_t>(pick(1, in.X2 - x + 1)), ' ');
          for (char& c : text) c = static_cast<char>(byte());
          PutText(screen, static_cast<uint8_t>(x), static_cast<uint8_t>(y), text, byte());
        }
        WriteString(screen, static_cast<uint8_t>(pick(0, 90)), static_cast<uint8_t>(pick(0, 30)),
                    "window text", byte());
        WriteRun(screen, static_cast<uint8_t>(pick(0, 90)), static_cast<uint8_t>(pick(0, 30)),
                 static_cast<uint8_t>(pick(0, 255)), byte(), byte());
        host.Pc.GotoXY(static_cast<uint8_t>(pick(1, 5)), static_cast<uint8_t>(pick(1, 5)));
        host.Pc.Window().TextAttribute = byte();
      } else {
        CloseWindow(screen);
        // Inside a popup without inner cells the cursor has no place the window services accept,
        // so it is compared only where the window below has cells; before the first popup
        // it always has.
        bool cursorPlaceable = insides.size() < 2 || insides[insides.size() - 2].HasCells();
        ScreenState now = Capture(host);
        if (cursorPlaceable)
          ASSERT_TRUE(now == beforeOpen.back()) << "round " << round << " step " << step;
        else
          ASSERT_TRUE(now.SameButCursor(beforeOpen.back()))
              << "round " << round << " step " << step;
        beforeOpen.pop_back();
        insides.pop_back();
      }
    }
    EXPECT_FALSE(screen.PopupTop);
    EXPECT_TRUE(Capture(host) == initial) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, PopupStackProperty,
                         ::testing::Values(Adapter::Vga, Adapter::Cga, Adapter::Mono),
                         [](const ::testing::TestParamInfo<Adapter>& shown) {
                           return std::string(shown.param == Adapter::Vga   ? "Vga"
                                              : shown.param == Adapter::Cga ? "Cga"
                                                                            : "Mono");
                         });

}  // namespace
}  // namespace quorvale
