#include "host/VideoSegment.h"

#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <memory>

namespace quorvale {

namespace {

void Unmap(uint8_t* bytes) { munmap(bytes, SegmentBytes); }

// A file in memory that holds one page of blanks; -1 where there is none.
int BlankPageFile(std::size_t page) {
  const int fd = memfd_create("quorvale-video", MFD_CLOEXEC);
  if (fd < 0) return -1;
  auto blanks = std::make_unique_for_overwrite<uint8_t[]>(page);
  for (std::size_t i = 0; i < page; i += 2) {
    blanks[i] = ' ';
    blanks[i + 1] = 0x07;
  }
  std::size_t done = 0;
  while (done < page) {
    const ssize_t n = write(fd, blanks.get() + done, page - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

[[gnu::cold]] SegmentMemory MappedBlankSegment() {
  // The page size as the kernel told the process (sysconf would map a block of the C library
  // that nothing else of a board uses).
  const auto page = static_cast<std::size_t>(getauxval(AT_PAGESZ));
  if (page == 0 || SegmentBytes % page != 0) return BlankSegment();
  const int fd = BlankPageFile(page);
  if (fd < 0) return BlankSegment();
  // Free addresses for the segment, found by mapping it and given back, then the page at each
  // of them, next to the one before (mapped over a reservation instead, each page would split
  // it: a third slower): private, so that a write changes only the page it falls in, and never
  // the file.
  void* found = mmap(nullptr, SegmentBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (found == MAP_FAILED) {
    close(fd);
    return BlankSegment();
  }
  auto* base = static_cast<uint8_t*>(found);
  munmap(base, SegmentBytes);
  std::size_t at = 0;
  for (; at < SegmentBytes; at += page) {
    void* mapped =
        mmap(base + at, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED_NOREPLACE, fd, 0);
    if (mapped == base + at) continue;
    if (mapped != MAP_FAILED) munmap(mapped, page);  // elsewhere: a kernel that only took a hint
    break;
  }
  close(fd);  // the mappings keep the page
  if (at < SegmentBytes) {
    if (at > 0) munmap(base, at);
    return BlankSegment();
  }
  return {base, Unmap};
}

}  // namespace quorvale
