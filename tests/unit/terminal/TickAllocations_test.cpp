// A ticking board's way from the video memory to the write allocates nothing: every
// allocation of this test binary is counted while a tick runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "FakeTerminal.h"
#include "pc/PcScreen.h"
#include "terminal/TerminalHost.h"

namespace {
// Counted only while a test says so; the replaced operators below serve the whole binary.
std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (Counting) ++Allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quorvale {
namespace {

// A terminal that keeps only the size of what it is sent.
class CountingTerminal : public fake::FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;
  bool Send(std::string_view bytes) override {
    SentBytes += bytes.size();
    return true;
  }
  std::size_t SentBytes = 0;
};

TEST(TickAllocations, ATickFromTheVideoMemoryToTheWriteAllocatesNothing) {
  setenv("TERM", "xterm-256color", 1);
  auto clock = std::make_unique<fake::FakeClock>();
  fake::FakeClock& time = *clock;
  auto terminal = std::make_unique<CountingTerminal>(time);
  CountingTerminal& term = *terminal;
  term.Waits.reserve(1000);
  term.Deadlines.reserve(1000);
  static char name[] = "quorvale";
  static char* argv[] = {name, nullptr};
  TerminalHost host(1, argv, std::move(terminal), std::move(clock));
  auto tick = [&](int second) {
    const TimeOfDay now = host.GetTime();
    for (int clockAt = 0; clockAt < 9; ++clockAt) {
      const std::size_t at = static_cast<std::size_t>((4 + 7 * (clockAt / 3)) * ScreenWidth + 16 +
                                                      26 * (clockAt % 3)) *
                             2;
      uint8_t* cells = host.Pc.VideoMemory(ColorSegment, at, 4);
      cells[at] = static_cast<uint8_t>('0' + second / 10 % 10);
      cells[at + 2] = static_cast<uint8_t>('0' + second % 10);
      cells[at + 1] = cells[at + 3] = 0x0E;
    }
    host.ScreenQuietFor((100 - now.Hundredths) / 100.0);
    host.KeyWaiting();
  };
  tick(0);  // the take-over and the first frame
  tick(1);
  const std::size_t before = term.SentBytes;
  Counting = true;
  for (int second = 2; second < 62; ++second) tick(second);
  Counting = false;
  EXPECT_EQ(Allocations.load(), 0);
  EXPECT_GT(term.SentBytes, before + 60 * 9);  // and every tick went out
}

}  // namespace
}  // namespace quorvale
