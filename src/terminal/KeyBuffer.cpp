/*
 * Put appends behind the last key; NextByte takes from Head, an extended key needing two calls.
 */
#include "terminal/KeyBuffer.h"

namespace quorvale {

void KeyBuffer::Put(uint8_t character, uint8_t scan) {
  if (Count == Keys.size()) return;
  Keys[(Head + Count) % Keys.size()] = {character, scan};
  ++Count;
}

uint8_t KeyBuffer::NextByte() {
  const Key& key = Keys[Head];
  if (key.Char == 0 && !ScanNext) {
    // The key stays counted, so Empty() is false until its scan code is read.
    ScanNext = true;
    return 0;
  }
  ScanNext = false;
  Head = (Head + 1) % Keys.size();
  --Count;
  return key.Char != 0 ? key.Char : key.Scan;
}

}  // namespace quorvale
