/*
 * Passes file operations straight to the system calls, holds back ending signals for the length of
 * a scope, and turns a link to an open file into a plain path. The wrappers neither retry nor
 * throw: interrupted calls and short reads or writes reach the caller as they are, with errno set
 * by the call.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quorvale {

int PosixFiles::Open(const std::string& path, int flags, mode_t mode) {
  // Close-on-exec keeps the descriptor out of any program started by exec.
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}
ssize_t PosixFiles::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}
ssize_t PosixFiles::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}
int PosixFiles::FStat(int fd, struct stat& info) { return ::fstat(fd, &info); }
int PosixFiles::Stat(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info); }
int PosixFiles::FSync(int fd) { return ::fsync(fd); }
int PosixFiles::FChmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int PosixFiles::FChown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int PosixFiles::FUtimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
int PosixFiles::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}
int PosixFiles::Unlink(const std::string& path) { return ::unlink(path.c_str()); }
int PosixFiles::Close(int fd) { return ::close(fd); }
std::string PosixFiles::RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  // Only the calling thread's mask changes, so the object must end on the same thread. Previous
  // keeps the earlier mask, so the end of a nested object leaves the signals blocked for the outer
  // one.
  pthread_sigmask(SIG_BLOCK, &ending, &Previous);
}

// Unblocked, a pending signal is delivered before pthread_sigmask returns.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }

std::string LinkedFilePath(const std::string& link) {
  char target[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), target, sizeof(target));
  // readlink cuts a long target silently and adds no terminator; a full buffer may be a cut path
  // and counts as failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(target)) return {};
  std::string path(target, static_cast<std::size_t>(n));
  constexpr std::string_view Mark = " (deleted)";
  if (!path.ends_with(Mark)) return path;
  // A file may really be named so: it is kept when it is the linked file itself.
  struct stat linked {}, named {};
  // Device and inode together identify a file, and stat through the link reaches the open file
  // even after its name is gone.
  if (::stat(link.c_str(), &linked) == 0 && ::stat(path.c_str(), &named) == 0 &&
      linked.st_dev == named.st_dev && linked.st_ino == named.st_ino)
    return path;
  // Ten characters go: "/opt/app (deleted)" becomes "/opt/app", which may now be a replacement
  // file or not exist.
  path.resize(path.size() - Mark.size());
  return path;
}

}  // namespace quorvale
