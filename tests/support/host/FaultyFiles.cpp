/*
 * Passes file calls on to the real ones and makes a chosen call fail, so error paths can be tested
 * on real files. Every operation asks Faulty first, which counts and logs the call and decides its
 * fate. A simulated failure returns the usual error value with errno set and, except for Close,
 * leaves the real file system untouched.
 */
#include "FaultyFiles.h"

#include <signal.h>
#include <unistd.h>

namespace quorvale {

// A call is chosen by its place among all calls or among those of its own kind. Both numbers are
// taken before counting up: from a count of zero, FailAt = 3 picks the fourth call.
bool FaultyFiles::Faulty(FileCall call) {
  long index = Calls++;
  int occurrence = Counts[call]++;
  Log.push_back(call);
  bool chosen = index == FailAt || (FailCall == call && occurrence == FailOccurrence);
  if (!chosen) return false;
  // The signal is raised before the call is carried out or refused, so a handler meets the files
  // as they were before this step.
  if (RaiseFirst != 0) ::kill(::getpid(), RaiseFirst);
  Failed = true;
  // The call is marked as hit but still runs; a test can thus raise a signal at this point without
  // an error.
  if (ThenCarryOut) return false;
  // Set last, so nothing done above can overwrite the error the caller will see.
  errno = Error;
  return true;
}

int FaultyFiles::Open(const std::string& path, int flags, mode_t mode) {
  if (Faulty(FileCall::Open)) return -1;
  int fd = Real.Open(path, flags, mode);
  // Remembered because FStat receives only a descriptor, while AdjustStat chooses by path.
  if (fd >= 0) OpenedAs[fd] = path;
  return fd;
}

ssize_t FaultyFiles::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return Faulty(FileCall::PRead) ? -1 : Real.PRead(fd, buffer, count, offset);
}

ssize_t FaultyFiles::PWrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return Faulty(FileCall::PWrite) ? -1 : Real.PWrite(fd, buffer, count, offset);
}

int FaultyFiles::FStat(int fd, struct stat& info) {
  if (Faulty(FileCall::FStat)) return -1;
  int result = Real.FStat(fd, info);
  // Changes only the caller's copy of the result, and only after a real success; the file itself
  // keeps its values.
  if (result == 0 && AdjustStat) AdjustStat(OpenedAs[fd], info);
  return result;
}

int FaultyFiles::FSync(int fd) { return Faulty(FileCall::FSync) ? -1 : Real.FSync(fd); }

int FaultyFiles::FChmod(int fd, mode_t mode) {
  return Faulty(FileCall::FChmod) ? -1 : Real.FChmod(fd, mode);
}

int FaultyFiles::FChown(int fd, uid_t owner, gid_t group) {
  return Faulty(FileCall::FChown) ? -1 : Real.FChown(fd, owner, group);
}

int FaultyFiles::FUtimens(int fd, const struct timespec times[2]) {
  return Faulty(FileCall::FUtimens) ? -1 : Real.FUtimens(fd, times);
}

int FaultyFiles::Rename(const std::string& from, const std::string& to) {
  return Faulty(FileCall::Rename) ? -1 : Real.Rename(from, to);
}

int FaultyFiles::Unlink(const std::string& path) {
  return Faulty(FileCall::Unlink) ? -1 : Real.Unlink(path);
}

int FaultyFiles::Close(int fd) {
  bool fail = Faulty(FileCall::Close);
  // Forgotten before the real close, after which the system may give the same number to another
  // file.
  OpenedAs.erase(fd);
  int result = Real.Close(fd);  // a failed close still frees the descriptor, as on Linux
  if (fail) {
    // Set again because the real close ran after Faulty and may have changed errno.
    errno = Error;
    return -1;
  }
  return result;
}

ssize_t FaultyFiles::FListXattr(int fd, char* names, std::size_t size) {
  return Faulty(FileCall::FListXattr) ? -1 : Real.FListXattr(fd, names, size);
}

ssize_t FaultyFiles::FGetXattr(int fd, const std::string& name, void* value, std::size_t size) {
  return Faulty(FileCall::FGetXattr) ? -1 : Real.FGetXattr(fd, name, value, size);
}

int FaultyFiles::FSetXattr(int fd, const std::string& name, const void* value, std::size_t size,
                           int flags) {
  return Faulty(FileCall::FSetXattr) ? -1 : Real.FSetXattr(fd, name, value, size, flags);
}

int FaultyFiles::FRemoveXattr(int fd, const std::string& name) {
  return Faulty(FileCall::FRemoveXattr) ? -1 : Real.FRemoveXattr(fd, name);
}

std::string FaultyFiles::RealPath(const std::string& path) {
  // Failure is an empty string here, as there is no -1 to return; Faulty has still set errno.
  return Faulty(FileCall::RealPath) ? std::string() : Real.RealPath(path);
}

}  // namespace quorvale
