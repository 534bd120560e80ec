// The tty layer in a real process on a pseudo-terminal: each ending signal and the suspend key
// give the terminal back (keypad mode off included) and restore its settings, at once, also when
// the terminal has stopped reading and when it belongs to another user; and its waits end at a
// wall-clock deadline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/EscapeStrings.h"
#include "terminal/Tty.h"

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
  // Reads what the program sent for a while, or until it ends with until.
  std::string Drain(int ms, std::string_view until = {}) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (!until.empty() && text.ends_with(until)) break;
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

// A program on the terminal (standard input and output share the test's open file description
// of it) that takes it over, says whether its standard output still blocks, and then either
// waits or writes more than a terminal that does not read can take. With a user, it runs as
// that user from the start; it ends at once when it could open the terminal once more.
pid_t StartProgram(const Pty& pty, bool flood, uid_t user = 0) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  const rlimit noCore{0, 0};  // the crash signals and others dump core
  setrlimit(RLIMIT_CORE, &noCore);
  dup2(pty.Slave, STDIN_FILENO);
  dup2(pty.Slave, STDOUT_FILENO);
  if (user != 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(91);
    if (open(pty.Name.c_str(), O_WRONLY | O_NOCTTY) >= 0) _exit(92);
  }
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

enum class End { BySignal, Break, Stop, None };

struct SignalCase {
  int Signal;
  End Expected;
};

// Every signal whose default action ends the process, and the suspend key. SIGINT is the
// Ctrl-Break of the terminal; SIGXFSZ is ignored (a write beyond the file-size limit fails).
std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases = {
      {SIGTERM, End::BySignal},  {SIGHUP, End::BySignal},    {SIGINT, End::Break},
      {SIGQUIT, End::BySignal},  {SIGUSR1, End::BySignal},   {SIGUSR2, End::BySignal},
      {SIGALRM, End::BySignal},  {SIGVTALRM, End::BySignal}, {SIGPROF, End::BySignal},
      {SIGXCPU, End::BySignal},  {SIGPWR, End::BySignal},    {SIGSYS, End::BySignal},
      {SIGTRAP, End::BySignal},  {SIGIO, End::BySignal},     {SIGPIPE, End::BySignal},
      {SIGSEGV, End::BySignal},  {SIGBUS, End::BySignal},    {SIGFPE, End::BySignal},
      {SIGILL, End::BySignal},   {SIGABRT, End::BySignal},   {SIGRTMIN, End::BySignal},
      {SIGRTMAX, End::BySignal}, {SIGTSTP, End::Stop},       {SIGXFSZ, End::None},
  };
#ifdef SIGSTKFLT
  cases.push_back({SIGSTKFLT, End::BySignal});
#endif
  return cases;
}

bool EndedAs(const SignalCase& c, int status) {
  switch (c.Expected) {
    case End::BySignal: return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.Signal;
    case End::Break: return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 255;
    case End::Stop: return status != -1 && WIFSTOPPED(status);
    case End::None: return status == -1;
  }
  return false;
}

bool Canonical(const Pty& pty) {
  termios now{};
  EXPECT_EQ(tcgetattr(pty.Slave, &now), 0);
  return (now.c_lflag & ICANON) && (now.c_lflag & ECHO);
}

void EndProgram(pid_t pid, int status) {
  if (status == -1 || WIFSTOPPED(status)) {
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
  }
}

TEST(TtySignals, EachSignalGivesTheTerminalBackWithKeypadModeOff) {
  for (const SignalCase& c : SignalCases()) {
    SCOPED_TRACE(strsignal(c.Signal));
    Pty pty;
    pid_t pid = StartProgram(pty, false);
    const std::string takenOver = TakeOverString(KeypadOn) + "[blocking]";
    EXPECT_EQ(pty.Drain(2000, takenOver), takenOver);  // its own descriptor blocks
    kill(pid, c.Signal);
    int status = WaitEnd(pid, c.Expected == End::None ? 300 : 2000);
    std::string after = pty.Drain(100);
    EXPECT_TRUE(EndedAs(c, status)) << status;
    if (c.Expected == End::None) {
      EXPECT_EQ(after, "");
      EXPECT_FALSE(Canonical(pty));
    } else {
      EXPECT_EQ(after, GiveBackString(KeypadOff));
      EXPECT_TRUE(Canonical(pty));
    }
    EndProgram(pid, status);
  }
}

// Taken over, the terminal is raw and the bytes go out as they are sent, without output
// processing; given back, the settings are the user's again, every flag of them.
TEST(TtySignals, TakenOverAndGivenBackTheSettingsComeBackWhole) {
  Pty pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave, &before), 0);
  ASSERT_NE(before.c_oflag & OPOST, 0u);
  pid_t pid = StartProgram(pty, false);
  const std::string takenOver = TakeOverString(KeypadOn) + "[blocking]";
  EXPECT_EQ(pty.Drain(2000, takenOver), takenOver);
  termios during{};
  ASSERT_EQ(tcgetattr(pty.Slave, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  kill(pid, SIGTERM);
  EndProgram(pid, WaitEnd(pid, 2000));
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// The program's end when the terminal no longer reads and the program is stuck in a write of its
// screen: within a second, the settings restored, and the give-back waiting for the terminal
// (what it had not read of the screen dropped), so that it is the last thing the terminal reads
// when it reads again.
void ExpectGiveBackWhileTheTerminalDoesNotRead(Pty& pty, pid_t pid, int sig, End expected) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the output is full
  auto sent = std::chrono::steady_clock::now();
  kill(pid, sig);
  int status = WaitEnd(pid, 3000);
  auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_TRUE(EndedAs({sig, expected}, status)) << status;
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_TRUE(Canonical(pty));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // still not reading
  std::string later = pty.Drain(2000, GiveBackString(KeypadOff));
  EXPECT_TRUE(later.ends_with(GiveBackString(KeypadOff))) << later.size() << " bytes";
  EndProgram(pid, status);
}

TEST(TtySignals, ASignalGivesBackAtOnceWhenTheTerminalDoesNotRead) {
  for (const SignalCase& c : SignalCases()) {
    if (c.Expected == End::None) continue;
    SCOPED_TRACE(strsignal(c.Signal));
    Pty pty;
    ExpectGiveBackWhileTheTerminalDoesNotRead(pty, StartProgram(pty, true), c.Signal, c.Expected);
  }
}

// After su or runuser: the terminal belongs to another user, and the program cannot open it
// again for a descriptor of its own. The signals act as at once all the same, and standard
// output, whose open file description the shell shares, is left blocking as it was.
TEST(TtySignals, ASignalGivesBackAtOnceOnAnotherUsersTerminal) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  constexpr uid_t Nobody = 65534;
  for (const SignalCase& c : {SignalCase{SIGTERM, End::BySignal}, SignalCase{SIGHUP, End::BySignal},
                              SignalCase{SIGINT, End::Break}, SignalCase{SIGTSTP, End::Stop}}) {
    SCOPED_TRACE(strsignal(c.Signal));
    Pty pty;
    ASSERT_EQ(fchown(pty.Slave, 0, 0), 0);
    ASSERT_EQ(fchmod(pty.Slave, 0620), 0);
    ExpectGiveBackWhileTheTerminalDoesNotRead(pty, StartProgram(pty, true, Nobody), c.Signal,
                                              c.Expected);
    EXPECT_EQ(fcntl(pty.Slave, F_GETFL) & O_NONBLOCK, 0);
  }
}

long long MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

long long WallNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// The wall clock ms from now.
timespec WallIn(long long ms) {
  long long ns = WallNs() + ms * 1'000'000LL;
  return timespec{static_cast<time_t>(ns / 1'000'000'000LL),
                  static_cast<long>(ns % 1'000'000'000LL)};
}

// Runs checks in a child that has taken the terminal over as its standard input and output;
// the child's exit code is what checks returns (the first check that failed, or 0).
template <typename Checks>
pid_t InChildOnTheTerminal(const Pty& pty, Checks checks) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int slave = open(pty.Name.c_str(), O_RDWR | O_NOCTTY);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  Tty tty;
  if (!tty.TakeOver("", "")) _exit(90);
  _exit(checks(tty));
}

// The child of InChildOnTheTerminal ended with all its checks passed.
void ExpectChecksPassed(pid_t pid) {
  int status = WaitEnd(pid, 10000);
  EXPECT_TRUE(status != -1 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EndProgram(pid, status);
}

// A wait with a wall-clock deadline ends at the deadline, not at its (longer) timeout, and not
// before it; a deadline that has passed ends it at once; a timer that fired leaves no plain wait
// after it returning early; input still ends a wait first. The checks run in the child, whose
// exit code names the first that failed.
TEST(TtyWaits, AWaitEndsAtItsWallClockDeadline) {
  Pty pty;
  pid_t pid = InChildOnTheTerminal(pty, [](Tty& tty) {
    const timespec longWait{5, 0}, shortWait{0, 300'000'000};
    // Not before the deadline on the wall clock itself, which need not run with the monotonic
    // one here; a wait that a step of the wall clock cut short (the timer is cancelled by a
    // setting of the clock, as it should be) is tried again.
    bool waited = false;
    TtyEvents events;
    for (int attempt = 0; attempt < 5 && !waited; ++attempt) {
      const long long offset = WallNs() - MonotonicNs();
      const timespec deadline = WallIn(100);
      const long long start = MonotonicNs();
      events = tty.WaitUntil(deadline, longWait);
      const long long took = MonotonicNs() - start;
      if (events.Input || took > 2'000'000'000LL) return 91;
      const bool stepped = std::llabs(WallNs() - MonotonicNs() - offset) > 5'000'000LL;
      waited = WallNs() >= deadline.tv_sec * 1'000'000'000LL + deadline.tv_nsec;
      if (!waited && !stepped) return 91;
    }
    if (!waited) return 91;
    long long start = MonotonicNs();
    tty.WaitUntil(WallIn(-1000), longWait);
    if (MonotonicNs() - start > 2'000'000'000LL) return 92;
    start = MonotonicNs();
    tty.Wait(&shortWait);  // the fired timer is not waited on
    if (MonotonicNs() - start < 250'000'000LL) return 93;
    ssize_t ignored = write(STDOUT_FILENO, "!", 1);  // ready for a key
    (void)ignored;
    start = MonotonicNs();
    events = tty.WaitUntil(WallIn(4000), longWait);
    if (!events.Input || MonotonicNs() - start > 3'000'000'000LL) return 94;
    return 0;
  });
  std::string seen;
  for (int i = 0; i < 50 && seen.find('!') == std::string::npos; ++i) seen += pty.Drain(100);
  ssize_t ignored = write(pty.Master, "k", 1);
  (void)ignored;
  ExpectChecksPassed(pid);
}

// A presentation the terminal takes none of (its output stopped) is not kept: Send says so and
// nothing of it goes later; a wait meanwhile ends as soon as the terminal takes output again,
// and the next presentation goes out. The checks run in the child, whose exit code names the
// first that failed.
TEST(TtyWaits, APresentationTheTerminalDoesNotTakeIsDroppedAndItsReadinessAwaited) {
  Pty pty;
  pid_t pid = InChildOnTheTerminal(pty, [](Tty& tty) {
    tcflow(STDOUT_FILENO, TCOOFF);
    if (tty.Send("[stale]")) return 91;
    if (!tty.Drained()) return 92;
    std::thread later([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      tcflow(STDOUT_FILENO, TCOON);
    });
    const timespec longWait{5, 0};
    const long long start = MonotonicNs();
    tty.Wait(&longWait);
    const long long took = MonotonicNs() - start;
    later.join();
    if (took < 200'000'000LL || took > 2'000'000'000LL) return 93;
    if (!tty.Send("[fresh]!")) return 94;
    return 0;
  });
  const std::string seen = pty.Drain(5000, "!");
  ExpectChecksPassed(pid);
  EXPECT_NE(seen.find("[fresh]!"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("[stale]"), std::string::npos) << seen;
}

}  // namespace
}  // namespace quorvale
