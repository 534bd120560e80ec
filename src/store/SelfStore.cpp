#include "store/SelfStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/Cp437.h"
#include "platform/Files.h"
#include "store/Integrity.h"

namespace quorvale {

namespace {

constexpr std::size_t TailSize = IntegritySize + BlockSize;
constexpr std::size_t ChunkSize = 16 * 1024;

uint32_t ReadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void WriteLittle32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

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

bool ReadExactly(FileSystem& files, int fd, uint8_t* buffer, std::size_t count, off_t offset) {
  while (count > 0) {
    ssize_t n = files.PRead(fd, buffer, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    count -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

bool WriteExactly(FileSystem& files, int fd, const uint8_t* buffer, std::size_t count, off_t offset) {
  while (count > 0) {
    ssize_t n = files.PWrite(fd, buffer, count, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    count -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

enum class Outcome { Done, CannotOpen, Damaged };

// What one pass over the program file found.
struct FileImage {
  struct stat Info {};
  Crc32 ProgramCrc;  // the CRC after the program part, to be continued over a block
  std::array<uint8_t, TailSize> Tail{};
};

// Reads the program file through fd and checks its integrity record. Every chunk of the
// program part is also handed to copy, so that a save checks exactly the bytes it copies.
template <typename CopyChunk>
Outcome ReadChecked(FileSystem& files, int fd, FileImage& image, CopyChunk&& copy) {
  if (files.FStat(fd, image.Info) != 0 || !S_ISREG(image.Info.st_mode)) return Outcome::CannotOpen;
  if (image.Info.st_size < static_cast<off_t>(TailSize)) return Outcome::Damaged;
  const auto programSize = static_cast<std::size_t>(image.Info.st_size) - TailSize;

  std::vector<uint8_t> chunk(std::min(ChunkSize, std::max<std::size_t>(programSize, 1)));
  for (std::size_t done = 0; done < programSize;) {
    std::size_t n = std::min(chunk.size(), programSize - done);
    if (!ReadExactly(files, fd, chunk.data(), n, static_cast<off_t>(done))) return Outcome::CannotOpen;
    image.ProgramCrc.Add({chunk.data(), n});
    if (!copy(std::span<const uint8_t>(chunk.data(), n), done)) return Outcome::CannotOpen;
    done += n;
  }
  if (!ReadExactly(files, fd, image.Tail.data(), TailSize, static_cast<off_t>(programSize)))
    return Outcome::CannotOpen;

  Crc32 crc = image.ProgramCrc;
  crc.Add({image.Tail.data() + IntegritySize, BlockSize});
  if (crc.Value() != ReadLittle32(image.Tail.data())) return Outcome::Damaged;
  return Outcome::Done;
}

// A path shown on the console: code page 437, characters it lacks as '?'.
std::string ConsoleText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    int b = Cp437FromUnicode(DecodeUtf8(utf8, i));
    out += (b < 0x20 || b == 0x7F) ? '?' : static_cast<char>(b);
  }
  return out;
}

[[noreturn]] void DamagedError(SelfStore& store) {
  store.Host.ConsoleWrite("\nprogram file damaged or changed: " + ConsoleText(store.Path) + "\n");
  store.Host.Exit(128);
  std::abort();  // Exit does not return
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file beside path, exclusively, under a name of the form .<name>.XXXXXX.
int CreateTemporary(FileSystem& files, const std::string& path, std::string& tempPath) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(Letters) - 2);
  const std::string stem = DirectoryOf(path) + "/." + NameOf(path) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem;
    for (int i = 0; i < 6; ++i) tempPath += Letters[pick(random)];
    int fd = files.Open(tempPath, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The save proper. On any failure the temporary file is gone and the program file untouched.
Outcome WriteNewCopy(SelfStore& store, std::span<const uint8_t, BlockSize> block) {
  FileSystem& files = store.Host.Files();
  FileHandle original(files, files.Open(store.Path, O_RDONLY));
  if (!original.Valid()) return Outcome::CannotOpen;
  // Still the file that was loaded? A file of another size has no block at ConfigPos.
  struct stat info {};
  if (files.FStat(original.Get(), info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) != store.ConfigPos + BlockSize)
    return Outcome::CannotOpen;

  std::string tempPath;
  FileHandle temp(files, CreateTemporary(files, store.Path, tempPath));
  if (!temp.Valid()) return Outcome::CannotOpen;
  auto fail = [&](Outcome outcome) {
    temp.Close();
    files.Unlink(tempPath);
    return outcome;
  };

  FileImage image;
  Outcome read = ReadChecked(files, original.Get(), image, [&](std::span<const uint8_t> chunk, std::size_t at) {
    return WriteExactly(files, temp.Get(), chunk.data(), chunk.size(), static_cast<off_t>(at));
  });
  if (read != Outcome::Done) return fail(read);
  // Another program put in its place (of the same size, its record intact) is not ours to
  // write into; another running copy's save leaves the program part as it was.
  if (image.Info.st_size != info.st_size || image.ProgramCrc.Value() != store.ProgramCrc)
    return fail(Outcome::CannotOpen);
  original.Close();

  std::array<uint8_t, TailSize> tail{};
  std::memcpy(tail.data() + IntegritySize, block.data(), BlockSize);
  image.ProgramCrc.Add(block);
  WriteLittle32(tail.data(), image.ProgramCrc.Value());
  if (!WriteExactly(files, temp.Get(), tail.data(), TailSize, static_cast<off_t>(store.ConfigPos - IntegritySize)))
    return fail(Outcome::CannotOpen);

  // Owner first: a change of owner clears the set-user-ID bits that the mode then puts back.
  if (files.FChown(temp.Get(), info.st_uid, info.st_gid) != 0) {
    struct stat mine {};
    if (files.FStat(temp.Get(), mine) != 0 || mine.st_uid != info.st_uid) return fail(Outcome::CannotOpen);
  }
  if (files.FChmod(temp.Get(), info.st_mode & 07777) != 0) return fail(Outcome::CannotOpen);
  // Last, after every write: a write would set the modification time again.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (files.FUtimens(temp.Get(), times) != 0) return fail(Outcome::CannotOpen);
  if (files.FSync(temp.Get()) != 0) return fail(Outcome::CannotOpen);
  if (!temp.Close()) return fail(Outcome::CannotOpen);
  if (files.Rename(tempPath, store.Path) != 0) return fail(Outcome::CannotOpen);

  // Every reader sees the new file now; flushing the directory only makes the rename survive a
  // power loss, and some file systems cannot do that: not a failure of the save.
  FileHandle directory(files, files.Open(DirectoryOf(store.Path), O_RDONLY | O_DIRECTORY));
  if (directory.Valid()) files.FSync(directory.Get());
  return Outcome::Done;
}

}  // namespace

void LoadConfig(SelfStore& store, std::span<uint8_t, BlockSize> block) {
  std::string own = store.Host.OwnPath();
  if (own.empty()) StoreError(store, "sorry, need DOS 3.2 or higher");
  FileSystem& files = store.Host.Files();
  // Resolved once: a symbolic link is followed here, so a save replaces the real file.
  store.Path = files.RealPath(own);
  if (store.Path.empty()) {
    store.Path = own;
    StoreError(store, "can't open myself");
  }

  FileImage image;
  Outcome read = Outcome::CannotOpen;
  {
    FileHandle file(files, files.Open(store.Path, O_RDONLY));
    if (file.Valid()) read = ReadChecked(files, file.Get(), image, [](auto, auto) { return true; });
  }
  if (read == Outcome::Damaged) DamagedError(store);
  if (read != Outcome::Done) StoreError(store, "can't open myself");

  store.ConfigPos = static_cast<uint64_t>(image.Info.st_size) - BlockSize;
  store.ProgramCrc = image.ProgramCrc.Value();
  std::memcpy(block.data(), image.Tail.data() + IntegritySize, BlockSize);
}

void SaveConfig(SelfStore& store, std::span<const uint8_t, BlockSize> block) {
  std::array<uint8_t, BlockSize> copy{};
  std::memcpy(copy.data(), block.data(), BlockSize);
  switch (WriteNewCopy(store, copy)) {
    case Outcome::Done: return;
    case Outcome::Damaged: DamagedError(store);
    case Outcome::CannotOpen: break;
  }
  StoreError(store, "can't open myself");
}

void StoreError(SelfStore& store, std::string_view message) {
  std::string line = "\n";
  line += message;
  line += " access denied!\n";
  store.Host.ConsoleWrite(line);
  store.Host.Exit(128);
  std::abort();  // Exit does not return
}

}  // namespace quorvale
