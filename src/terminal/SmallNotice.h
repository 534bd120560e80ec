// The notice a terminal too small for the screen shows instead of it.
#pragma once

#include <string>
#include <vector>

namespace quorvale {

// The lines of the notice shown instead of a screen of fewer than 80 x 25 cells, fitted to the
// terminal: the full sentence where it fits, wrapped or shortened where not, "80 x 25" never cut.
std::vector<std::string> SmallNoticeLines(int columns, int rows);
// The same lines as the bytes that show them, each from the first column of its row.
std::string SmallNoticeBytes(int columns, int rows);

}  // namespace quorvale
