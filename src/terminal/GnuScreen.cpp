#include "terminal/GnuScreen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvale {

namespace {

// The leading decimal digits of text as a process id; 0 when there are none.
pid_t LeadingPid(const char* text) {
  long pid = 0;
  for (; *text >= '0' && *text <= '9' && pid < 100'000'000; ++text) pid = pid * 10 + (*text - '0');
  return static_cast<pid_t>(pid);
}

// A process's parent, from /proc; -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (n <= 0) return -1;
  stat[n] = '\0';
  // "pid (name) state ppid ...": the name may hold blanks and parentheses; the last ')' ends it.
  const char* end = std::strrchr(stat, ')');
  char state = 0;
  int parent = 0;
  if (!end || std::sscanf(end + 1, " %c %d", &state, &parent) != 2) return -1;
  return static_cast<pid_t>(parent);
}

}  // namespace

bool InsideGnuScreen(const char* sty, const char* tmux, pid_t from) {
  if (sty == nullptr || *sty == '\0') return false;
  const pid_t screen = LeadingPid(sty);
  pid_t tmuxServer = 0;  // $TMUX: socket,pid,session
  if (const char* comma = tmux ? std::strchr(tmux, ',') : nullptr)
    tmuxServer = LeadingPid(comma + 1);
  for (pid_t pid = from, steps = 0; pid > 0 && steps < 4096; ++steps) {
    if (pid == screen) return true;
    if (pid == tmuxServer) return false;
    pid = ParentOf(pid);
    if (pid < 0) return true;  // not known: $STY decides
  }
  return false;  // neither among the ancestors: $STY was left by another terminal
}

bool InsideGnuScreen() {
  // Outside GNU screen the parent is not asked for: that call alone would map a block of the C
  // library that nothing else of a running board uses.
  const char* sty = std::getenv("STY");
  if (sty == nullptr || *sty == '\0') return false;
  return InsideGnuScreen(sty, std::getenv("TMUX"), getppid());
}

}  // namespace quorvale
