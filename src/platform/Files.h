// File services: a thin layer over the POSIX calls that the self-storage uses, so that the
// tests can put a fault at any step.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quorvale {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Each returns what the POSIX call of the same name returns (-1 and errno on failure).
  virtual int Open(const std::string& path, int flags, mode_t mode = 0) = 0;
  virtual ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset) = 0;
  virtual ssize_t PWrite(int fd, const void* buffer, std::size_t count, off_t offset) = 0;
  virtual int FStat(int fd, struct stat& info) = 0;
  virtual int Stat(const std::string& path, struct stat& info) = 0;
  virtual int FSync(int fd) = 0;
  virtual int FChmod(int fd, mode_t mode) = 0;
  virtual int FChown(int fd, uid_t owner, gid_t group) = 0;
  virtual int FUtimens(int fd, const struct timespec times[2]) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;
  virtual int Close(int fd) = 0;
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
  int Stat(const std::string& path, struct stat& info) override;
  int FSync(int fd) override;
  int FChmod(int fd, mode_t mode) override;
  int FChown(int fd, uid_t owner, gid_t group) override;
  int FUtimens(int fd, const struct timespec times[2]) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int Close(int fd) override;
  std::string RealPath(const std::string& path) override;
};

// Holds the signals that end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while it lives; one
// that comes meanwhile is acted on as soon as it ends. For steps that a signal must not cut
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
