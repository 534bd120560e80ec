/*
 * Opens a file in a fresh directory, leaves, replaces or unlinks it, then checks the path
 * LinkedFilePath gives for the descriptor's link under /proc/self/fd.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "ProgramFile.h"

namespace quorvale {
namespace {

void Touch(const std::string& path) { WriteBytes(path, {1, 2, 3}); }

// What becomes of an open file, and the path its link then gives.
struct LinkCase {
  const char* Name;
  const char* FileName;
  enum { Kept, Replaced, Removed } Fate;
  const char* Expected;  // the file's path in the directory
};

TEST(LinkedFilePath, NamesTheFileWithoutTheDeletedMark) {
  const LinkCase cases[] = {
      {"kept", "quorvale", LinkCase::Kept, "quorvale"},
      {"replaced", "quorvale", LinkCase::Replaced, "quorvale"},
      {"removed", "quorvale", LinkCase::Removed, "quorvale"},
      {"named with the mark", "quorvale (deleted)", LinkCase::Kept, "quorvale (deleted)"},
      {"named with the mark, replaced", "quorvale (deleted)", LinkCase::Replaced, "quorvale (deleted)"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string path = dir.Path() + "/" + c.FileName;
    Touch(path);
    // Held open across the rename or unlink, so the old file lives on without its name and Linux
    // adds " (deleted)" to its link's text.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    if (c.Fate == LinkCase::Replaced) {
      Touch(dir.Path() + "/.new");
      // The rename puts a different file at path, while fd still refers to the old one.
      ASSERT_EQ(std::rename((dir.Path() + "/.new").c_str(), path.c_str()), 0);
    } else if (c.Fate == LinkCase::Removed) {
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    // For a replaced "quorvale (deleted)" the link ends in the mark twice and only one may go;
    // kept, it ends in it once and none may.
    EXPECT_EQ(LinkedFilePath("/proc/self/fd/" + std::to_string(fd)), dir.Path() + "/" + c.Expected);
    ::close(fd);
  }
  // A link that cannot be read gives an empty path.
  EXPECT_EQ(LinkedFilePath("/nonexistent/link"), "");
}

}  // namespace
}  // namespace quorvale
