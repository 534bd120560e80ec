#include "host/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "FaultyFiles.h"
#include "TempFiles.h"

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
      {"named with the mark, replaced", "quorvale (deleted)", LinkCase::Replaced,
       "quorvale (deleted)"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string path = dir.Path() + "/" + c.FileName;
    Touch(path);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    if (c.Fate == LinkCase::Replaced) {
      Touch(dir.Path() + "/.new");
      ASSERT_EQ(std::rename((dir.Path() + "/.new").c_str(), path.c_str()), 0);
    } else if (c.Fate == LinkCase::Removed) {
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    EXPECT_EQ(LinkedFilePath("/proc/self/fd/" + std::to_string(fd)), dir.Path() + "/" + c.Expected);
    ::close(fd);
  }
  EXPECT_EQ(LinkedFilePath("/nonexistent/link"), "");
}

std::vector<uint8_t> Numbered(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
  return bytes;
}

// Ranges across chunk boundaries come in order, in pieces of at most ChunkSize, each the bytes
// at its offset; a range past the end of the file fails.
TEST(InputFile, ReadsARangeInChunks) {
  TempDir dir;
  const std::string path = dir.Path() + "/data";
  const std::vector<uint8_t> data = Numbered(2 * ChunkSize + 5);
  WriteBytes(path, data);
  struct Range {
    uint64_t Offset, Count;
    bool Readable;
  };
  const Range ranges[] = {{0, data.size(), true},       {1, 2 * ChunkSize + 3, true},
                          {ChunkSize, ChunkSize, true}, {7, 0, true},
                          {data.size(), 0, true},       {data.size() - 2, 3, false},
                          {data.size() + 10, 1, false}};
  PosixFiles files;
  InputFile file(files, path);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Examine()->Size, data.size());
  for (const Range& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.Offset << "+" << range.Count);
    std::vector<uint8_t> got;
    const bool read = file.ReadChunks(range.Offset, range.Count,
                                      [&](std::span<const uint8_t> chunk, uint64_t at) {
                                        EXPECT_LE(chunk.size(), ChunkSize);
                                        EXPECT_EQ(at, range.Offset + got.size());
                                        got.insert(got.end(), chunk.begin(), chunk.end());
                                        return true;
                                      });
    EXPECT_EQ(read, range.Readable);
    if (range.Readable) {
      const auto from = data.begin() + static_cast<std::ptrdiff_t>(range.Offset);
      EXPECT_EQ(got, std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(range.Count)));
    }
  }
}

TEST(ReadWholeFile, ReadsRegularFilesOnly) {
  TempDir dir;
  PosixFiles files;
  std::vector<uint8_t> bytes;
  const std::vector<uint8_t> data = Numbered(ChunkSize + 1);
  WriteBytes(dir.Path() + "/data", data);
  EXPECT_TRUE(ReadWholeFile(files, dir.Path() + "/data", bytes));
  EXPECT_EQ(bytes, data);
  // At most so many bytes, where the caller says.
  EXPECT_TRUE(ReadWholeFile(files, dir.Path() + "/data", bytes, data.size()));
  EXPECT_FALSE(ReadWholeFile(files, dir.Path() + "/data", bytes, data.size() - 1));
  WriteBytes(dir.Path() + "/empty", {});
  EXPECT_TRUE(ReadWholeFile(files, dir.Path() + "/empty", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadWholeFile(files, dir.Path() + "/gone", bytes));
  EXPECT_FALSE(ReadWholeFile(files, dir.Path(), bytes));
}

// A read or a write cut short by a signal before any byte moved is made again.
TEST(WholeFileOperations, RepeatInterruptedCalls) {
  TempDir dir;
  const std::string path = dir.Path() + "/data";
  const std::vector<uint8_t> data = Numbered(3000);
  WriteBytes(path, data);
  for (FileCall call : {FileCall::PRead, FileCall::PWrite}) {
    SCOPED_TRACE(static_cast<int>(call));
    FaultyFiles files;
    files.FailCall = call;
    files.Error = EINTR;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(files, path, bytes));
    EXPECT_TRUE(ReplaceFile(files, path, CopyAttributes::WithMode(0644),
                            [&](NewCopy& copy) { return copy.Write(bytes, 0); }));
    EXPECT_TRUE(files.Failed);
    EXPECT_EQ(ReadBytes(path), data);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"data"});
}

// A file made anew (no original to keep the attributes of) gets the mode asked for whatever
// the umask, and its maker's owner and times.
TEST(ReplaceFile, MakesANewFileWithTheModeGiven) {
  TempDir dir;
  const std::string path = dir.Path() + "/made";
  const std::time_t start = std::time(nullptr);
  PosixFiles files;
  const std::vector<uint8_t> data = Numbered(100);
  ASSERT_TRUE(ReplaceFile(files, path, CopyAttributes::WithMode(0751),
                          [&](NewCopy& copy) { return copy.Write(data, 0); }));
  EXPECT_EQ(ReadBytes(path), data);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_GE(info.st_mtim.tv_sec, start - 1);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"made"});

  // A write that gives up leaves neither a copy nor a file.
  EXPECT_FALSE(ReplaceFile(files, dir.Path() + "/other", CopyAttributes::WithMode(0644),
                           [](NewCopy&) { return false; }));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"made"});
}

}  // namespace
}  // namespace quorvale
