// File services: whole-file operations (read exactly, replace atomically by a new copy) over a
// thin layer of the POSIX calls they make, so that the tests can put a fault at any call.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quorvale {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Each returns what the POSIX call of the same name returns (-1 and errno on failure).
  virtual int Open(const std::string& path, int flags, mode_t mode = 0) = 0;
  virtual ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) = 0;
  virtual ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
  virtual int FStat(int fd, struct stat& info) = 0;
  virtual int FSync(int fd) = 0;
  virtual int FChmod(int fd, mode_t mode) = 0;
  virtual int FChown(int fd, uid_t owner, gid_t group) = 0;
  virtual int FUtimens(int fd, const struct timespec times[2]) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  virtual int Close(int fd) = 0;
  virtual ssize_t FListXattr(int fd, char* names, std::size_t size) = 0;
  virtual ssize_t FGetXattr(int fd, const std::string& name, void* value, std::size_t size) = 0;
  virtual int FSetXattr(int fd, const std::string& name, const void* value, std::size_t size,
                        int flags) = 0;
  virtual int FRemoveXattr(int fd, const std::string& name) = 0;
  // The canonical absolute path (symbolic links resolved), empty on failure (errno set).
  virtual std::string RealPath(const std::string& path) = 0;
};

// The real thing.
class PosixFiles : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode = 0) override;
  ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) override;
  ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) override;
  int FStat(int fd, struct stat& info) override;
  int FSync(int fd) override;
  int FChmod(int fd, mode_t mode) override;
  int FChown(int fd, uid_t owner, gid_t group) override;
  int FUtimens(int fd, const struct timespec times[2]) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Close(int fd) override;
  ssize_t FListXattr(int fd, char* names, std::size_t size) override;
  ssize_t FGetXattr(int fd, const std::string& name, void* value, std::size_t size) override;
  int FSetXattr(int fd, const std::string& name, const void* value, std::size_t size,
                int flags) override;
  int FRemoveXattr(int fd, const std::string& name) override;
  std::string RealPath(const std::string& path) override;
};

// Ranges are read in pieces of this size: a whole program file is never held in memory.
inline constexpr std::size_t ChunkSize = 16 * 1024;

// What is known of an open regular file: its size, and what a copy replacing it keeps.
struct FileFacts {
  uint64_t Size = 0;
  struct stat Info {};
};

// An extended attribute of a file: an ACL (system.posix_acl_access), file capabilities
// (security.capability), a user's own (user.*).
struct ExtendedAttribute {
  std::string Name;
  std::vector<uint8_t> Value;
  bool operator==(const ExtendedAttribute&) const = default;
};

// A file opened for reading, closed when left. The open never waits: a FIFO or a device at the
// path opens at once, and Examine then refuses it.
class InputFile {
 public:
  InputFile(FileSystem& files, const std::string& path);
  ~InputFile() { Close(); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return Fd >= 0; }
  // Empty when the file cannot be examined (errno set) or is no regular file (NotRegular()).
  std::optional<FileFacts> Examine();
  bool NotRegular() const { return WrongType; }
  // Every extended attribute, none on a file system without them; empty when they cannot be
  // read (errno set).
  std::optional<std::vector<ExtendedAttribute>> ExtendedAttributes();
  // Fills bytes from offset on; false on a failure or an end of file before it is full.
  bool ReadExactly(std::span<uint8_t> bytes, uint64_t offset);
  // Reads count bytes from offset on in pieces of at most ChunkSize, in order, handing each to
  // take with its offset; false when a read fails or take answers false.
  bool ReadChunks(uint64_t offset, uint64_t count,
                  const std::function<bool(std::span<const uint8_t> chunk, uint64_t at)>& take);
  // True when the file was closed without an error (or was not open).
  bool Close();

 private:
  FileSystem& Files;
  int Fd;
  bool WrongType = false;
};

// The whole of the regular file at path; false when it cannot be read or holds more than
// largest bytes.
bool ReadWholeFile(FileSystem& files, const std::string& path, std::vector<uint8_t>& bytes,
                   uint64_t largest = UINT64_MAX);

// The new copy of a file being replaced, written at offsets.
class NewCopy {
 public:
  NewCopy(FileSystem& files, int fd) : Files(files), Fd(fd) {}
  // False on a failure or a full disk.
  bool Write(std::span<const uint8_t> bytes, uint64_t offset);

 private:
  FileSystem& Files;
  int Fd;
};

// What a new copy is given: the owner, group (where allowed), mode, extended attributes and time
// stamps of the file it replaces, or, for a file made anew, a mode alone (owner and times are
// the maker's).
struct CopyAttributes {
  static CopyAttributes Of(const FileFacts& original, std::vector<ExtendedAttribute> extended) {
    return {original.Info, true, std::move(extended)};
  }
  static CopyAttributes WithMode(mode_t mode) {
    struct stat info {};
    info.st_mode = mode;
    return {info, false, {}};
  }
  struct stat Info;
  bool KeepOwnerAndTimes;
  // Exactly these, for a copy of a file: an ACL that the new file inherits from its directory
  // and the old file lacked is taken off again.
  std::vector<ExtendedAttribute> Extended;
};

// Replaces the file at path by a new copy that write fills: created exclusively beside it under
// a short name, given the attributes (an attribute that cannot be given fails the replacement:
// never a wider access than the old file's), flushed and renamed over it; then the directory is
// flushed. Every reader sees the old file or the new one. False when write answers false or a
// step fails: the temporary file is removed and the file at path is as it was (errno as the
// failing call left it). The signals that end the program wait from the creation of the copy
// until its rename or removal.
bool ReplaceFile(FileSystem& files, const std::string& path, const CopyAttributes& attributes,
                 const std::function<bool(NewCopy& copy)>& write);

// Holds every signal that would end the program (EveryEndingSignal) while it lives; one that
// comes meanwhile is acted on as soon as it ends. For steps that a signal must not cut
// short, such as a save between creating its temporary file and renaming or removing it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t Previous;
};

// A path that opens the image of the running program, even after its file was replaced.
inline constexpr const char* RunningImage = "/proc/self/exe";

// The path of the file that a link to an open file (such as RunningImage) names, without the
// " (deleted)" that the system adds once that file was removed or another renamed over it.
// Empty when the link cannot be read.
std::string LinkedFilePath(const std::string& link);

}  // namespace quorvale
