#include "host/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

#include "host/EndingSignals.h"

namespace quorvale {

namespace {

// Closes a descriptor when the step that opened it is left, whichever way.
class FileHandle {
 public:
  FileHandle(FileSystem& files, int fd) : Files(files), Fd(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  int Get() const { return Fd; }
  bool Valid() const { return Fd >= 0; }
  // True when the descriptor was closed without an error.
  bool Close() {
    if (Fd < 0) return true;
    int fd = Fd;
    Fd = -1;
    return Files.Close(fd) == 0;
  }

 private:
  FileSystem& Files;
  int Fd;
};

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates a new file beside path, exclusively, under a short name of the form .XXXXXX: the
// file's own name may already be as long as the file system allows.
int CreateTemporary(FileSystem& files, const std::string& path, std::string& tempPath) {
  static constexpr char Letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(Letters) - 2);
  const std::string stem = DirectoryOf(path) + "/.";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem;
    for (int i = 0; i < 6; ++i) tempPath += Letters[pick(random)];
    int fd = files.Open(tempPath, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

constexpr const char* AccessAcl = "system.posix_acl_access";

// Whether an error says that the file system keeps no extended attributes (or not this one).
bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

// The value of one attribute of fd; false when it cannot be read (errno set, ENODATA when there
// is none).
bool ReadAttribute(FileSystem& files, int fd, const std::string& name,
                   std::vector<uint8_t>& value) {
  for (int attempt = 0; attempt < 8; ++attempt) {  // it may grow between the two calls
    const ssize_t size = files.FGetXattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t n = files.FGetXattr(fd, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The copy gets the old file's extended attributes, each unless it already has that value (a
// label the system gave it), and loses an inherited ACL that the old file lacked. Set after the
// mode: a change of mode would change an ACL's mask.
bool GiveExtendedAttributes(FileSystem& files, int fd, const CopyAttributes& attributes) {
  if (!attributes.KeepOwnerAndTimes) return true;
  bool oldHasAcl = false;
  std::vector<uint8_t> present;
  for (const ExtendedAttribute& attribute : attributes.Extended) {
    oldHasAcl = oldHasAcl || attribute.Name == AccessAcl;
    if (ReadAttribute(files, fd, attribute.Name, present) && present == attribute.Value) continue;
    if (files.FSetXattr(fd, attribute.Name, attribute.Value.data(), attribute.Value.size(), 0) != 0)
      return false;
  }
  if (oldHasAcl) return true;
  if (files.FGetXattr(fd, AccessAcl, nullptr, 0) < 0) return errno == ENODATA || Unsupported(errno);
  return files.FRemoveXattr(fd, AccessAcl) == 0;
}

// The copy written, given its attributes, flushed and renamed over path. On any failure the
// temporary file is gone and the file at path untouched.
bool WriteAndRename(FileSystem& files, const std::string& path, const CopyAttributes& attributes,
                    const std::function<bool(NewCopy&)>& write) {
  std::string tempPath;
  FileHandle temp(files, CreateTemporary(files, path, tempPath));
  if (!temp.Valid()) return false;
  auto fail = [&] {
    const int error = errno;  // the failing call's, for the caller's message
    temp.Close();
    files.Unlink(tempPath);
    errno = error;
    return false;
  };

  NewCopy copy(files, temp.Get());
  if (!write(copy)) return fail();
  const struct stat& info = attributes.Info;
  // Owner first: a change of owner clears the set-user-ID bits that the mode then puts back.
  if (attributes.KeepOwnerAndTimes && files.FChown(temp.Get(), info.st_uid, info.st_gid) != 0) {
    struct stat mine {};
    if (files.FStat(temp.Get(), mine) != 0 || mine.st_uid != info.st_uid) return fail();
  }
  if (files.FChmod(temp.Get(), info.st_mode & 07777) != 0) return fail();
  if (!GiveExtendedAttributes(files, temp.Get(), attributes)) return fail();
  // Last, after every write: a write would set the modification time again.
  if (attributes.KeepOwnerAndTimes) {
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (files.FUtimens(temp.Get(), times) != 0) return fail();
  }
  if (files.FSync(temp.Get()) != 0) return fail();
  if (!temp.Close()) return fail();
  if (files.Rename(tempPath, path) != 0) return fail();
  return true;
}

}  // namespace

InputFile::InputFile(FileSystem& files, const std::string& path)
    : Files(files), Fd(files.Open(path, O_RDONLY | O_NONBLOCK)) {}

// O_NONBLOCK changes nothing for the reads of a regular file.
std::optional<FileFacts> InputFile::Examine() {
  FileFacts facts;
  if (Files.FStat(Fd, facts.Info) != 0) return {};
  WrongType = !S_ISREG(facts.Info.st_mode);
  if (WrongType || facts.Info.st_size < 0) return {};
  facts.Size = static_cast<uint64_t>(facts.Info.st_size);
  return facts;
}

std::optional<std::vector<ExtendedAttribute>> InputFile::ExtendedAttributes() {
  std::vector<char> names;
  for (int attempt = 0;; ++attempt) {  // the list may grow between the two calls
    const ssize_t size = Files.FListXattr(Fd, nullptr, 0);
    if (size < 0 && Unsupported(errno)) return std::vector<ExtendedAttribute>{};
    if (size < 0) return {};
    names.resize(static_cast<std::size_t>(size));
    const ssize_t n = Files.FListXattr(Fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE || attempt == 8) return {};
  }
  std::vector<ExtendedAttribute> attributes;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    ExtendedAttribute attribute{name, {}};
    if (ReadAttribute(Files, Fd, name, attribute.Value)) {
      attributes.push_back(std::move(attribute));
    } else if (errno != ENODATA) {  // one removed meanwhile is not there to copy
      return {};
    }
  }
  return attributes;
}

namespace {

// All of a range through one positioned call (a read or a write): a partial transfer goes on
// where it stopped, an interrupted call is made again.
template <typename Byte, typename Call>
bool TransferAll(std::span<Byte> bytes, uint64_t offset, Call call) {
  Byte* buffer = bytes.data();
  std::size_t count = bytes.size();
  while (count > 0) {
    ssize_t n = call(buffer, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const auto done = static_cast<std::size_t>(n);
    buffer += done;
    count -= done;
    offset += done;
  }
  return true;
}

}  // namespace

bool InputFile::ReadExactly(std::span<uint8_t> bytes, uint64_t offset) {
  return TransferAll(bytes, offset, [this](uint8_t* buffer, std::size_t count, off_t at) {
    return Files.PRead(Fd, buffer, count, at);
  });
}

bool InputFile::ReadChunks(uint64_t offset, uint64_t count,
                           const std::function<bool(std::span<const uint8_t>, uint64_t)>& take) {
  // Not cleared first: every byte handed on is read into it.
  const auto size =
      static_cast<std::size_t>(std::min<uint64_t>(ChunkSize, std::max<uint64_t>(count, 1)));
  const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(size);
  for (uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(size, count - done));
    const std::span<uint8_t> piece(chunk.get(), n);
    if (!ReadExactly(piece, offset + done) || !take(piece, offset + done)) return false;
    done += n;
  }
  return true;
}

bool InputFile::Close() {
  if (Fd < 0) return true;
  int fd = Fd;
  Fd = -1;
  return Files.Close(fd) == 0;
}

bool ReadWholeFile(FileSystem& files, const std::string& path, std::vector<uint8_t>& bytes,
                   uint64_t largest) {
  InputFile file(files, path);
  if (!file.IsOpen()) return false;
  std::optional<FileFacts> facts = file.Examine();
  if (!facts || facts->Size > largest) return false;
  bytes.resize(static_cast<std::size_t>(facts->Size));
  return file.ReadExactly(bytes, 0) && file.Close();
}

bool NewCopy::Write(std::span<const uint8_t> bytes, uint64_t offset) {
  return TransferAll(bytes, offset, [this](const uint8_t* buffer, std::size_t count, off_t at) {
    return Files.PWrite(Fd, buffer, count, at);
  });
}

bool ReplaceFile(FileSystem& files, const std::string& path, const CopyAttributes& attributes,
                 const std::function<bool(NewCopy&)>& write) {
  bool replaced = false;
  {
    // A signal that ended the run between the creation of the copy and its rename or removal
    // would leave a complete hidden copy behind: it waits until either is done.
    EndingSignalsHeld held;
    replaced = WriteAndRename(files, path, attributes, write);
  }
  if (!replaced) return false;

  // Every reader sees the new file now; flushing the directory only makes the rename survive a
  // power loss, and some file systems cannot do that: not a failure of the replacement.
  FileHandle directory(files, files.Open(DirectoryOf(path), O_RDONLY | O_DIRECTORY));
  if (directory.Valid()) files.FSync(directory.Get());
  return true;
}

int PosixFiles::Open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
ssize_t PosixFiles::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}
ssize_t PosixFiles::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}
int PosixFiles::FStat(int fd, struct stat& info) {
  // fstat itself: the C library's fstat hands the kernel an empty path of its own, and the
  // kernel's read of that one byte maps a 64 KB block of the library's read-only data that a
  // board uses for nothing else.
  static constexpr char NoPath[] = "";
  return ::fstatat(fd, NoPath, &info, AT_EMPTY_PATH);
}
int PosixFiles::FSync(int fd) { return ::fsync(fd); }
int PosixFiles::FChmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int PosixFiles::FChown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int PosixFiles::FUtimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
int PosixFiles::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}
int PosixFiles::Unlink(const std::string& path) { return ::unlink(path.c_str()); }
int PosixFiles::Close(int fd) { return ::close(fd); }
ssize_t PosixFiles::FListXattr(int fd, char* names, std::size_t size) {
  return ::flistxattr(fd, names, size);
}
ssize_t PosixFiles::FGetXattr(int fd, const std::string& name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name.c_str(), value, size);
}
int PosixFiles::FSetXattr(int fd, const std::string& name, const void* value, std::size_t size,
                          int flags) {
  return ::fsetxattr(fd, name.c_str(), value, size, flags);
}
int PosixFiles::FRemoveXattr(int fd, const std::string& name) {
  return ::fremovexattr(fd, name.c_str());
}
std::string PosixFiles::RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t ending = EveryEndingSignal();
  pthread_sigmask(SIG_BLOCK, &ending, &Previous);
}

// Unblocked, a pending signal is delivered before pthread_sigmask returns.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }

[[gnu::cold]] std::string LinkedFilePath(const std::string& link) {
  char target[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), target, sizeof(target));
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(target)) return {};
  std::string path(target, static_cast<std::size_t>(n));
  constexpr std::string_view Mark = " (deleted)";
  if (!path.ends_with(Mark)) return path;
  // A file may really be named so: it is kept when it is the linked file itself.
  struct stat linked {};
  struct stat named {};
  if (::stat(link.c_str(), &linked) == 0 && ::stat(path.c_str(), &named) == 0 &&
      linked.st_dev == named.st_dev && linked.st_ino == named.st_ino)
    return path;
  path.resize(path.size() - Mark.size());
  return path;
}

}  // namespace quorvale
