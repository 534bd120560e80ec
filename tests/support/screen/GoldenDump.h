// Golden dumps of a screen rectangle: the text rows (as UTF-8 glyphs), then the attribute rows
// (two hex digits per cell). Compared as plain strings in the tests.
#pragma once

#include <string>

namespace quorvale {

struct FakePc;
struct TextScreen;

// Columns x1..x2 and rows y1..y2, 1-based and inclusive, of the screen the adapter shows
// (B800h, or B000h in mode 7).
std::string DumpRect(FakePc& host, int x1, int y1, int x2, int y2);
std::string DumpText(FakePc& host, int x1, int y1, int x2, int y2);
std::string DumpAttrs(FakePc& host, int x1, int y1, int x2, int y2);

// Compares a dump with the file of that name in the directory "golden" beside the calling test
// source; a missing file is written for checking by eye, and the test fails. The caller's file
// and line come in as default arguments (the builtins behind std::source_location, which not
// every standard library here provides).
void ExpectGolden(const std::string& name, const std::string& actual,
                  const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE());

// How many popups are open.
int PopupDepth(const TextScreen& screen);

}  // namespace quorvale
