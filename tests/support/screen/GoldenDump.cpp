/*
 * Turns a screen rectangle into text that can be stored and compared, and counts the open popups.
 * ExpectGolden compares such a text byte for byte with its stored file, or stores it when there is
 * none.
 */
#include "GoldenDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakePc.h"
#include "pc/Cp437.h"
#include "screen/Popup.h"

namespace quorvale {

std::string DumpText(FakePc& host, int x1, int y1, int x2, int y2) {
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) AppendUtf8(out, Cp437Glyphs[host.CharAt(x, y)]);
    out += '\n';
  }
  return out;
}

std::string DumpAttrs(FakePc& host, int x1, int y1, int x2, int y2) {
  std::string out;
  // Room for two digits and the closing zero; attribute 0x07 becomes 07, so 80 cells give 160
  // digits.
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

std::string DumpRect(FakePc& host, int x1, int y1, int x2, int y2) {
  return DumpText(host, x1, y1, x2, y2) + DumpAttrs(host, x1, y1, x2, y2);
}

void ExpectGolden(const std::string& name, const std::string& actual, const char* callerFile,
                  int callerLine) {
  // A failure names the caller's line, not this one.
  testing::ScopedTrace trace(callerFile, callerLine, "golden dump " + name);
  // Built from the caller's path as compiled, so a relative one depends on the directory the test
  // runs in.
  const std::filesystem::path path =
      std::filesystem::path(callerFile).parent_path() / "golden" / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    // Fails even though the file was written, so a dump nobody has looked at cannot pass; the next
    // run compares with it.
    ADD_FAILURE() << "golden dump written, check it by eye: " << path;
    return;
  }
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(expected.str(), actual) << "golden dump " << path;
}

int PopupDepth(const TextScreen& screen) {
  int n = 0;
  for (const PopupNode* p = screen.PopupTop.get(); p != nullptr; p = p->Link.get()) ++n;
  return n;
}

}  // namespace quorvale
