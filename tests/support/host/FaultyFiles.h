// A file layer for the tests that forwards to the real files and fails (or signals the process
// at) one chosen call, and can report other owners than the real ones.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/Files.h"

namespace quorvale {

enum class FileCall {
  Open,
  PRead,
  PWrite,
  FStat,
  FSync,
  FChmod,
  FChown,
  FUtimens,
  Rename,
  Unlink,
  Close,
  FListXattr,
  FGetXattr,
  FSetXattr,
  FRemoveXattr,
  RealPath
};

class FaultyFiles : public FileSystem {
 public:
  // The call that fails: the FailAt-th of all calls (from 0), or the FailOccurrence-th call of
  // kind FailCall. The failing call does nothing (Close still closes) and sets errno to Error.
  long FailAt = -1;
  std::optional<FileCall> FailCall;
  int FailOccurrence = 0;
  int Error = EIO;
  // The chosen call first sends this signal to the process (SIGKILL: nothing more happens).
  int RaiseFirst = 0;
  // The chosen call, when the signal has not ended the process, is carried out after all.
  bool ThenCarryOut = false;
  // Applied to the result of every FStat, with the path the file was opened by.
  std::function<void(const std::string& path, struct stat& info)> AdjustStat;

  long Calls = 0;             // calls so far
  std::vector<FileCall> Log;  // every call, in order
  bool Failed = false;        // whether the chosen call came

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

 private:
  bool Faulty(FileCall call);  // counts the call; true when it is the one to fail
  PosixFiles Real;
  std::map<int, std::string> OpenedAs;
  std::map<FileCall, int> Counts;
};

}  // namespace quorvale
