#include "terminal/Tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/EndingSignals.h"
#include "terminal/EscapeStrings.h"
#include "terminal/TtyTerminfo.h"

namespace quorvale {

namespace {

constexpr char ResizeByte = 'W';
constexpr char ContinueByte = 'C';

// What the signal handlers share with the tty (besides the handlers' installation, done once
// per process): a handler can reach nothing else, so what it needs to give the terminal back
// is prepared here before the take-over.
struct SignalShared {
  volatile sig_atomic_t TakenOver = 0;  // raw mode, and the take-over string sent
  volatile sig_atomic_t Stopped = 0;    // given back by SIGTSTP: take it over again at SIGCONT
  int PipeWrite = -1;                   // the self-pipe the resize and continue handlers write to
  // The terminal opened once more, non-blocking: its own open file description, so that the
  // handlers never wait for a terminal that does not read while standard output stays blocking;
  // -1 where it cannot be opened (the terminal of another user).
  int SignalOut = -1;
  termios Saved{};       // the settings to restore
  char GiveBack[512]{};  // the give-back string
  volatile sig_atomic_t GiveBackSize = 0;
};
SignalShared Shared;

constexpr int SignalWriteTries = 4;  // waits of SignalWriteWaitMs for a slow terminal
constexpr int SignalWriteWaitMs = 50;

// Async-signal-safe: what the program queued for the terminal and it has not read yet is
// dropped (the screen is being given back), so that the give-back fits even when the terminal
// has stopped reading; a terminal that reads slowly gets a moment, one that does not read at
// all gets nothing, and the handler goes on.
void WriteWithoutBlocking(const char* bytes, std::size_t size) {
  int fd = Shared.SignalOut;
  int sharedFlags = -1;
  if (fd < 0) {
    // No descriptor of its own (a terminal of another user cannot be opened again): standard
    // output, non-blocking for the moment. Its file description is the shell's too, so it gets
    // its flags back before the handler goes on.
    fd = STDOUT_FILENO;
    sharedFlags = fcntl(fd, F_GETFL);
    if (sharedFlags < 0 || fcntl(fd, F_SETFL, sharedFlags | O_NONBLOCK) != 0) return;
  }
  tcflush(fd, TCOFLUSH);
  int tries = SignalWriteTries;
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && tries-- > 0) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, SignalWriteWaitMs);
    } else {
      break;
    }
  }
  if (sharedFlags >= 0) fcntl(fd, F_SETFL, sharedFlags);
}

// Async-signal-safe: write, poll, fcntl, tcflush and tcsetattr only. Marked given back only at
// the end: a signal in the middle gives back once more, which does no harm, where half would.
void RestoreSettings() {
  tcflush(STDIN_FILENO, TCIFLUSH);  // late input is the program's, never the shell's
  tcsetattr(STDIN_FILENO, TCSANOW, &Shared.Saved);
  Shared.TakenOver = 0;
}

void GiveBackNow() {
  if (!Shared.TakenOver) return;
  int savedErrno = errno;
  WriteWithoutBlocking(Shared.GiveBack, static_cast<std::size_t>(Shared.GiveBackSize));
  RestoreSettings();
  errno = savedErrno;
}

int OpenSignalOut() {
  // Opening the terminal again (not dup) gives a descriptor whose non-blocking flag is its own.
  int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (const char* name = ttyname(STDOUT_FILENO))
      fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (fd >= 0 && !isatty(fd)) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

void NotifyPipe(char byte) {
  if (Shared.PipeWrite < 0) return;
  int savedErrno = errno;
  ssize_t ignored = ::write(Shared.PipeWrite, &byte, 1);  // a full pipe already says it
  (void)ignored;
  errno = savedErrno;
}

void OnResize(int) { NotifyPipe(ResizeByte); }

void OnContinue(int) { NotifyPipe(ContinueByte); }

void OnStop(int) {
  int savedErrno = errno;
  if (Shared.TakenOver) {
    GiveBackNow();
    Shared.Stopped = 1;
  }
  raise(SIGSTOP);
  errno = savedErrno;
}

// Ctrl-Break of the terminal: the run ends as a break during a key read does.
void OnInterrupt(int) {
  GiveBackNow();
  _exit(255);
}

// The handler was reset on entry (SA_RESETHAND); the signal raised again is delivered with its
// default action when the handler returns, so the parent sees how the program ended.
void OnFatal(int sig) {
  GiveBackNow();
  raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

[[gnu::cold]] void InstallHandlers() {
  static bool installed = false;  // once per process, whatever the number of hosts
  if (installed) return;
  installed = true;
  const int once = static_cast<int>(SA_RESETHAND);  // sa_flags is an int: its top bit
  for (int sig : EndingSignals)
    if (sig != SIGINT) Handle(sig, OnFatal, once);
  for (int sig : CrashSignals) Handle(sig, OnFatal, once);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnFatal, once);
  Handle(SIGINT, OnInterrupt, 0);
  // A write beyond the file-size limit then fails (EFBIG) and a save ends with its message.
  Handle(SIGXFSZ, SIG_IGN, 0);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGTSTP, OnStop, SA_RESTART);
  // An exit that bypasses the host's own end still leaves the terminal as it was.
  std::atexit(GiveBackNow);
}

}  // namespace

Tty::Tty() { InstallHandlers(); }

[[gnu::cold]] Tty::~Tty() {
  GiveBack();
  if (PipeRead >= 0) {
    int writeEnd = Shared.PipeWrite;
    Shared.PipeWrite = -1;
    ::close(writeEnd);
    ::close(PipeRead);
  }
  if (TimerFd >= 0) ::close(TimerFd);
  if (WaitSet >= 0) ::close(WaitSet);
  if (TimedWaitSet >= 0) ::close(TimedWaitSet);
  if (Shared.SignalOut >= 0) {
    int fd = Shared.SignalOut;
    Shared.SignalOut = -1;
    ::close(fd);
  }
}

const char* Tty::NotATerminal() const {
  if (!isatty(STDIN_FILENO)) return "standard input is not a terminal";
  if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
  return nullptr;
}

TerminalCaps Tty::Describe(const char* term) const { return QueryTerminfo(term, STDOUT_FILENO); }

[[gnu::cold]] bool Tty::TakeOver(std::string_view takeOver, std::string_view giveBack) {
  if (!Ready) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    PipeRead = fds[0];
    Shared.PipeWrite = fds[1];
    Shared.SignalOut = OpenSignalOut();
    TimerFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    OpenWaitSets();
    Shared.Saved = saved;
    Raw = saved;
    // Every key reaches the program: no echo, no line editing, no signals from Ctrl-C or
    // Ctrl-Z, no flow control, Enter as 13. Reads return at once with what is there.
    Raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The bytes go out as they are sent: everything written while the terminal is ours places
    // itself (no line ends), and the kernel's output processing would look at every byte of
    // every frame (a 6 KB frame took a quarter longer to write with it).
    Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    Raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    Raw.c_cflag |= CS8;
    Raw.c_cc[VMIN] = 0;
    Raw.c_cc[VTIME] = 0;
    InstallHandlers();
    Ready = true;
  }
  if (!Shared.TakenOver) ReplaceGiveBack(giveBack);
  TakeOverBytes = takeOver;
  // Marked first, so that a signal from here on gives back whatever part was done.
  Shared.Stopped = 0;
  Shared.TakenOver = 1;
  if (!RawMode()) {
    Shared.TakenOver = 0;
    return false;
  }
  Write(TakeOverBytes);
  return true;
}

void Tty::TakeOverAgain() {
  if (!Ready) return;
  if (Shared.TakenOver) {
    // Stopped from outside (SIGSTOP): the terminal stayed ours, but the shell may have changed
    // its settings and contents meanwhile.
    RawMode();
    Write(TakeOverBytes);
  } else if (Shared.Stopped) {
    Shared.Stopped = 0;
    Shared.TakenOver = 1;
    if (RawMode())
      Write(TakeOverBytes);
    else
      Shared.TakenOver = 0;
  }
}

bool Tty::RawMode() const {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &Raw) != 0)
    if (errno != EINTR) return false;
  return true;
}

void Tty::GiveBack() {
  Shared.Stopped = 0;
  if (!Shared.TakenOver) return;
  // The program's own end waits for a slow terminal: the give-back must arrive whole.
  Write(std::string_view(Shared.GiveBack, static_cast<std::size_t>(Shared.GiveBackSize)));
  if (Shared.TakenOver) RestoreSettings();  // unless a signal did all of it meanwhile
}

void Tty::ReplaceGiveBack(std::string_view giveBack) {
  // Too long a string (a strange terminfo entry) loses only its keypad part. A signal meanwhile
  // finds an empty string and only restores the settings.
  if (giveBack.size() > sizeof Shared.GiveBack) giveBack = GiveBackSequence;
  Shared.GiveBackSize = 0;
  giveBack.copy(Shared.GiveBack, giveBack.size());
  Shared.GiveBackSize = static_cast<sig_atomic_t>(giveBack.size());
}

std::optional<BeneathScreen> Tty::ReadBeneath() { return ReadScreenBeneath(ThisTerminal()); }

bool Tty::TakenOver() const { return Shared.TakenOver != 0; }

bool Tty::IsTerminal(ConsoleStream stream) const {
  return isatty(stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

void Tty::Print(ConsoleStream stream, std::string_view bytes) {
  const int fd = stream == ConsoleStream::Out ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Tty::Write(std::string_view bytes) {
  if (!Unsent.empty()) {
    // What a presentation left goes first, and whole: these bytes follow it.
    std::string rest;
    rest.swap(Unsent);
    Write(rest);
  }
  const char* p = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0 && Shared.TakenOver) {
    ssize_t n = ::write(STDOUT_FILENO, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

[[gnu::hot]] bool Tty::Send(std::string_view bytes) {
  if (Shared.SignalOut < 0) {
    Write(bytes);  // no descriptor of its own: standard output's blocking is the shell's too
    return true;
  }
  const bool behind = !Unsent.empty();
  Unsent.append(bytes);
  const std::size_t before = Unsent.size();
  SendUnsent();
  Refused = !behind && Unsent.size() == before;
  if (!Refused) return true;
  Unsent.clear();  // none of it went: a terminal that is not reading gets no stale frame
  return false;
}

[[gnu::hot]] void Tty::SendUnsent() {
  std::size_t sent = 0;
  while (sent < Unsent.size() && Shared.TakenOver) {
    ssize_t n = ::write(Shared.SignalOut, Unsent.data() + sent, Unsent.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      sent = Unsent.size();  // the terminal is gone: nothing more will go out
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  if (!Shared.TakenOver) sent = Unsent.size();
  Unsent.erase(0, sent);
}

[[gnu::hot]] bool Tty::Drained() {
  if (!Unsent.empty()) SendUnsent();
  return Unsent.empty();
}

std::pair<int, int> Tty::Size() const {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}

TtyEvents Tty::Wait(const timespec* timeout) { return Poll(timeout, false); }

[[gnu::hot]] TtyEvents Tty::WaitUntil(const timespec& wallDeadline, const timespec& timeout) {
  // Armed again at every wait, which also clears an expiry or a cancel not yet read.
  itimerspec at{};
  at.it_value = wallDeadline;
  bool armed =
      TimerFd >= 0 && (wallDeadline.tv_sec != 0 || wallDeadline.tv_nsec != 0) &&
      timerfd_settime(TimerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) == 0;
  return Poll(&timeout, armed);
}

void Tty::OpenWaitSets() {
  // An unarmed timer stays out of the plain set: one that fired is readable until armed again.
  auto open = [&](bool withTimer) {
    int set = epoll_create1(EPOLL_CLOEXEC);
    if (set < 0) return -1;
    bool added = true;
    for (int fd : {STDIN_FILENO, PipeRead, withTimer ? TimerFd : -1}) {
      if (fd < 0) continue;
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      added = added && epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) == 0;
    }
    if (!added) {
      ::close(set);
      return -1;
    }
    return set;
  };
  WaitSet = open(false);
  TimedWaitSet = WaitSet >= 0 ? open(true) : -1;
  if (WaitSet >= 0 && TimedWaitSet < 0) {
    ::close(WaitSet);
    WaitSet = -1;
  }
}

[[gnu::hot]] TtyEvents Tty::Poll(const timespec* timeout, bool withTimer) {
  TtyEvents events;
  bool input = false, hungUp = false, pipe = false;
  int n = -1;
  // Behind on the output: poll, with the terminal's readiness to take more in the set.
  const bool sending = (Refused || !Unsent.empty()) && Shared.SignalOut >= 0;
  if (WaitSet >= 0 && !sending) {
    epoll_event ready[3];
    n = epoll_pwait2(withTimer ? TimedWaitSet : WaitSet, ready, 3, timeout, nullptr);
    if (n < 0 && errno == ENOSYS) {
      // A kernel without the timespec form: poll from now on.
      ::close(WaitSet);
      ::close(TimedWaitSet);
      WaitSet = TimedWaitSet = -1;
    }
    for (int i = 0; i < n; ++i) {
      if (ready[i].data.fd == STDIN_FILENO) {
        input = (ready[i].events & EPOLLIN) != 0;
        hungUp = (ready[i].events & (EPOLLHUP | EPOLLERR)) != 0;
      } else if (ready[i].data.fd == PipeRead) {
        pipe = (ready[i].events & EPOLLIN) != 0;
      }
    }
  }
  if (WaitSet < 0 || sending) {
    pollfd fds[4] = {{STDIN_FILENO, POLLIN, 0},
                     {PipeRead, POLLIN, 0},
                     {TimerFd, POLLIN, 0},
                     {sending ? Shared.SignalOut : -1, POLLOUT, 0}};
    // An unarmed timer stays out of the set (a negative descriptor is skipped): one that fired
    // is readable until armed again.
    if (!withTimer) fds[2].fd = -1;
    n = ppoll(fds, 4, timeout, nullptr);
    if (n > 0) {
      input = (fds[0].revents & POLLIN) != 0;
      hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      pipe = (fds[1].revents & POLLIN) != 0;
      if (fds[3].revents != 0) {
        Refused = false;
        SendUnsent();  // the next question presents what is due
      }
    }
  }
  if (n <= 0) return events;  // timeout, or a signal that left its byte in the pipe
  if (input)
    events.Input = true;
  else if (hungUp)
    events.HungUp = true;
  if (pipe) {
    char bytes[64];
    ssize_t got;
    while ((got = ::read(PipeRead, bytes, sizeof bytes)) > 0)
      for (ssize_t i = 0; i < got; ++i) {
        if (bytes[i] == ResizeByte) events.Resized = true;
        if (bytes[i] == ContinueByte) events.Continued = true;
      }
  }
  return events;  // the timer's readiness says only that the deadline came (or the clock was set)
}

ssize_t Tty::Read(char* buffer, std::size_t size) {
  ssize_t n;
  do n = ::read(STDIN_FILENO, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace quorvale
