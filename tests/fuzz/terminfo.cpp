// Any file as a compiled terminfo entry. Checks: no crash and no read outside the bytes; every
// string found lies inside them and ends there; numbers are a count or -1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "terminal/TerminfoEntry.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void RequireInside(const char* text, const uint8_t* data, std::size_t size) {
  if (!text) return;
  const auto* at = reinterpret_cast<const uint8_t*>(text);
  Require(at >= data && at < data + size);
  Require(std::memchr(at, 0, static_cast<std::size_t>(data + size - at)) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const quorvale::TerminfoEntry entry = quorvale::ParseTerminfo(data, size);
  if (!entry.Valid) {
    for (const char* text : entry.Strings) Require(text == nullptr);
    Require(!entry.RgbFlag && !entry.TcFlag && entry.RgbString == nullptr);
    return 0;
  }
  for (const char* text : entry.Strings) RequireInside(text, data, size);
  RequireInside(entry.RgbString, data, size);
  Require(entry.Colors >= -1 && entry.RgbNumber >= -1);
  return 0;
}
