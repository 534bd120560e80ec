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
  // The segment's addresses first, then the page at each of them: private, so that a write
  // changes only the page it falls in, and never the file.
  void* base = mmap(nullptr, SegmentBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool mapped = base != MAP_FAILED;
  for (std::size_t at = 0; mapped && at < SegmentBytes; at += page)
    mapped = mmap(static_cast<uint8_t*>(base) + at, page, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
  close(fd);  // the mappings keep the page
  if (!mapped) {
    if (base != MAP_FAILED) munmap(base, SegmentBytes);
    return BlankSegment();
  }
  return {static_cast<uint8_t*>(base), Unmap};
}

}  // namespace quorvale
