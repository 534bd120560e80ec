// The PC's keyboard buffer as the terminal host keeps it: typed keys in a ring, an extended key
// one key of it, read as 0 and then its scan code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvale {

// Larger than the PC's: a pasted 20-character name and a few keys more.
inline constexpr std::size_t KeyBufferKeys = 32;

class KeyBuffer {
 public:
  // A full buffer drops the key, as the PC's does.
  void Put(uint8_t character, uint8_t scan);
  bool Empty() const { return Count == 0; }
  // The next byte of the first key (its character, or 0 and then its scan code); the buffer
  // must not be empty.
  uint8_t NextByte();

 private:
  struct Key {
    uint8_t Char = 0, Scan = 0;
  };
  std::array<Key, KeyBufferKeys> Keys{};
  std::size_t Head = 0, Count = 0;
  bool ScanNext = false;  // the first key's 0 was read: its scan code comes next
};

}  // namespace quorvale
