/*
 * Renders a rectangle of the fake host's screen as text, one line per row: the characters as
 * UTF-8, then the attributes as hex. Both corners are inclusive, so x1 == x2 still gives one
 * column.
 */
#include "GoldenDump.h"

#include <cstdio>

#include "FakeHost.h"
#include "platform/Cp437.h"

namespace quorvale {

std::string DumpText(FakeHost& host, int x1, int y1, int x2, int y2) {
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) AppendUtf8(out, Cp437Glyphs[host.CharAt(x, y)]);
    out += '\n';
  }
  return out;
}

std::string DumpAttrs(FakeHost& host, int x1, int y1, int x2, int y2) {
  std::string out;
  // Two digits and the terminating zero; attribute 7 gives "07", which keeps the columns aligned.
  char hex[3];
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      std::snprintf(hex, sizeof hex, "%02X", host.AttrAt(x, y));
      out += hex;
    }
    out += '\n';
  }
  return out;
}

std::string DumpRect(FakeHost& host, int x1, int y1, int x2, int y2) {
  return DumpText(host, x1, y1, x2, y2) + DumpAttrs(host, x1, y1, x2, y2);
}

}  // namespace quorvale
