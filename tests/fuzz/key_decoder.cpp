// Arbitrary terminal input, in arbitrary pieces at arbitrary times, through the key decoder.
// Checks: no crash; every key is a character or a known extended key; every mouse event names
// a button 0-2; the pending bytes stay bounded; the same bytes in pieces that come quicker than
// the Esc delay give the same events as in one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "terminal/KeyDecoder.h"

using quorvale::KeyDecoder;
using quorvale::KeyEvent;

namespace {

constexpr unsigned EscDelay = 25;
constexpr uint64_t Later = uint64_t{1} << 40;

const std::set<uint8_t> KnownScans = {59,  60, 61, 62, 63, 64, 65, 66, 67, 68, 133,
                                      134, 72, 80, 75, 77, 71, 79, 73, 81, 82, 83};

void Require(bool condition) {
  if (!condition) std::abort();
}

KeyDecoder MakeDecoder() {
  KeyDecoder::Options options;
  options.EscDelayMs = EscDelay;
  options.TerminalKeys = {{"\x1bOw", 68}, {"\x1b[Y", 66}, {"\x1bz", 64}, {"\x1b[[Z", 59}};
  return KeyDecoder(options);
}

void CheckEvents(const std::vector<KeyEvent>& events) {
  for (const auto& e : events) {
    if (e.Type == KeyEvent::Kind::Key) {
      Require(e.Button == 0);
      Require(e.Char != 0 ? e.Scan == 0 : KnownScans.count(e.Scan) == 1);
    } else {
      Require(e.Char == 0 && e.Scan == 0 && e.Button <= 2);
    }
  }
}

// A small generator seeded from the input, so that each input has its own way of being cut.
struct Schedule {
  uint64_t State;
  explicit Schedule(std::string_view data) : State(1469598103934665603ull) {
    for (char c : data) State = (State ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    State |= 1;
  }
  uint64_t Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // In one piece.
  std::vector<KeyEvent> whole;
  {
    KeyDecoder decoder = MakeDecoder();
    decoder.Feed(bytes, 0, whole);
    Require(decoder.PendingBytes() <= KeyDecoder::MaxPending);
    decoder.Tick(Later, whole);
    Require(!decoder.HasDeadline());
    CheckEvents(whole);
  }

  // In pieces, each within the Esc delay of the one before: the same events.
  Schedule schedule(bytes);
  {
    KeyDecoder decoder = MakeDecoder();
    std::vector<KeyEvent> pieces;
    uint64_t now = 0;
    for (std::size_t at = 0; at < size;) {
      std::size_t length = 1 + schedule.Next() % 16;
      if (length > size - at) length = size - at;
      decoder.Feed(bytes.substr(at, length), now, pieces);
      Require(decoder.PendingBytes() <= KeyDecoder::MaxPending);
      at += length;
      now += schedule.Next() % EscDelay;
    }
    decoder.Tick(Later, pieces);
    Require(pieces == whole);
  }

  // In pieces at any times, with ticks between them: only the invariants.
  {
    KeyDecoder decoder = MakeDecoder();
    std::vector<KeyEvent> events;
    uint64_t now = 0;
    for (std::size_t at = 0; at < size;) {
      uint64_t r = schedule.Next();
      std::size_t length = 1 + r % 24;
      if (length > size - at) length = size - at;
      decoder.Feed(bytes.substr(at, length), now, events);
      Require(decoder.PendingBytes() <= KeyDecoder::MaxPending);
      if (decoder.HasDeadline()) Require(decoder.Deadline() >= now);
      at += length;
      static constexpr uint64_t Gaps[] = {0, 1, 10, EscDelay - 1, EscDelay, EscDelay + 1, 500};
      now += Gaps[(r >> 8) % std::size(Gaps)];
      if ((r >> 16) % 3 == 0) {
        decoder.Tick(now, events);
        if (decoder.HasDeadline()) Require(decoder.Deadline() > now);
      }
    }
    decoder.Tick(Later, events);
    Require(!decoder.HasDeadline());
    CheckEvents(events);
  }
  return 0;
}
