// A video segment's memory as the terminal host maps it: one page of blanks behind every page
// of the segment, each page copied for itself only when it is first written. A board writes
// the screen's first page alone, so the other fifteen of the 64 KiB never take memory of their
// own (on the heap, filling the segment with blanks made every page resident).
#pragma once

#include "pc/EmulatedPc.h"

namespace quorvale {

// The segment so mapped; on the heap (BlankSegment) where the system cannot map it so.
SegmentMemory MappedBlankSegment();

}  // namespace quorvale
