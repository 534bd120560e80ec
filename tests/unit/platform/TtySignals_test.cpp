// The tty layer in a real process on a pseudo-terminal: each ending signal and the suspend key
// give the terminal back (keypad mode off included) and restore its settings, at once, also when
// the terminal has stopped reading; and its waits end at a wall-clock deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Tty.h"

namespace quorvale {
namespace {

const std::string KeypadOn = "\x1b[?1h\x1b=", KeypadOff = "\x1b[?1l\x1b>";

struct Pty {
  Pty() {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(Master, 0);
    grantpt(Master);
    unlockpt(Master);
    Name = ptsname(Master);
    Slave = open(Name.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(Slave, 0);
  }
  ~Pty() {
    close(Slave);
    close(Master);
  }
  // Reads what the program sent for a while.
  std::string Drain(int ms) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd in{Master, POLLIN, 0};
      if (poll(&in, 1, 10) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  int Master = -1, Slave = -1;
  std::string Name;
};

// A program that takes the terminal over, says whether its standard output still blocks, and
// then either waits or writes more than a terminal that does not read can take.
pid_t StartProgram(const Pty& pty, bool flood) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int slave = open(pty.Name.c_str(), O_RDWR | O_NOCTTY);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  Tty tty;
  if (!tty.TakeOver(TakeOverString(KeypadOn), GiveBackString(KeypadOff))) _exit(90);
  tty.Write((fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) ? "[nonblocking]" : "[blocking]");
  if (flood) {
    std::string frame(1 << 20, 'x');
    for (;;) tty.Write(frame);
  }
  for (;;) pause();
}

// The program's end within a moment: its wait status, or -1.
int WaitEnd(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG | WUNTRACED) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

struct SignalCase {
  int Signal;
  bool (*Ended)(int status);
};

const SignalCase SignalCases[] = {
    {SIGTERM, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM; }},
    {SIGHUP, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGHUP; }},
    {SIGINT, [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 255; }},  // Ctrl-Break
    {SIGTSTP, [](int s) { return WIFSTOPPED(s) != 0; }},
};

void CheckSettingsRestored(const Pty& pty) {
  termios now{};
  ASSERT_EQ(tcgetattr(pty.Slave, &now), 0);
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_lflag & ECHO);
}

void EndProgram(pid_t pid, int status) {
  if (status == -1 || WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
  }
}

TEST(TtySignals, EachSignalGivesTheTerminalBackWithKeypadModeOff) {
  for (const SignalCase& c : SignalCases) {
    SCOPED_TRACE(strsignal(c.Signal));
    Pty pty;
    pid_t pid = StartProgram(pty, false);
    std::string before = pty.Drain(300);
    EXPECT_EQ(before, TakeOverString(KeypadOn) + "[blocking]");  // its own descriptor blocks
    kill(pid, c.Signal);
    int status = WaitEnd(pid, 2000);
    std::string after = pty.Drain(100);
    EXPECT_TRUE(status != -1 && c.Ended(status)) << status;
    EXPECT_EQ(after, GiveBackString(KeypadOff));
    CheckSettingsRestored(pty);
    EndProgram(pid, status);
  }
}

// The terminal no longer reads and the program is stuck in a write of its screen: the signal
// still acts at once and the settings come back; the give-back string cannot get through.
TEST(TtySignals, ASignalActsAtOnceWhenTheTerminalDoesNotRead) {
  for (const SignalCase& c : SignalCases) {
    SCOPED_TRACE(strsignal(c.Signal));
    Pty pty;
    pid_t pid = StartProgram(pty, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the output is full
    auto sent = std::chrono::steady_clock::now();
    kill(pid, c.Signal);
    int status = WaitEnd(pid, 3000);
    auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(status != -1 && c.Ended(status)) << status;
    EXPECT_LT(took, std::chrono::seconds(1));
    CheckSettingsRestored(pty);
    EndProgram(pid, status);
  }
}

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// The wall clock ms from now.
timespec WallIn(long long ms) {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  long long ns = t.tv_sec * 1'000'000'000LL + t.tv_nsec + ms * 1'000'000LL;
  return timespec{static_cast<time_t>(ns / 1'000'000'000LL),
                  static_cast<long>(ns % 1'000'000'000LL)};
}

// A wait with a wall-clock deadline ends at the deadline, not at its (longer) timeout, and not
// before it; a deadline that has passed ends it at once; a timer that fired leaves no plain wait
// after it returning early; input still ends a wait first. The checks run in the child, whose
// exit code names the first that failed.
TEST(TtyWaits, AWaitEndsAtItsWallClockDeadline) {
  Pty pty;
  pid_t pid = fork();
  if (pid == 0) {
    int slave = open(pty.Name.c_str(), O_RDWR | O_NOCTTY);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    Tty tty;
    if (!tty.TakeOver("", "")) _exit(90);
    const timespec longWait{5, 0}, shortWait{0, 300'000'000};
    long long start = MonotonicNs();
    TtyEvents events = tty.WaitUntil(WallIn(100), longWait);
    long long took = MonotonicNs() - start;
    if (events.Input || took < 100'000'000LL || took > 2'000'000'000LL) _exit(91);
    start = MonotonicNs();
    tty.WaitUntil(WallIn(-1000), longWait);
    if (MonotonicNs() - start > 2'000'000'000LL) _exit(92);
    start = MonotonicNs();
    tty.Wait(&shortWait);  // the fired timer is not waited on
    if (MonotonicNs() - start < 250'000'000LL) _exit(93);
    ssize_t ignored = write(STDOUT_FILENO, "!", 1);  // ready for a key
    (void)ignored;
    start = MonotonicNs();
    events = tty.WaitUntil(WallIn(4000), longWait);
    if (!events.Input || MonotonicNs() - start > 3'000'000'000LL) _exit(94);
    _exit(0);
  }
  std::string seen;
  for (int i = 0; i < 50 && seen.find('!') == std::string::npos; ++i) seen += pty.Drain(100);
  ssize_t ignored = write(pty.Master, "k", 1);
  (void)ignored;
  int status = WaitEnd(pid, 10000);
  EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EndProgram(pid, status);
}

}  // namespace
}  // namespace quorvale
