#include "host/Host.h"

#include <gtest/gtest.h>

#include "FakeHost.h"

namespace quorvale {
namespace {

// A host whose console is code page 437 shows a typed text in it: what the code page lacks as
// a small square, control characters as they are (the console shows them as glyphs).
TEST(Host, TypedTextOnACodePage437Console) {
  FakeHost host;
  host.ConsoleWriteTyped("/M\u00FCnchen \u20AC\x01\xC3");
  EXPECT_EQ(host.Console, "/M\x81nchen \xFE\x01\xFE");
}

}  // namespace
}  // namespace quorvale
