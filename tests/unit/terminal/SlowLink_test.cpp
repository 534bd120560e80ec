// The terminal host on a pseudo-terminal that a reader takes at 2,400 and 240 bytes a second,
// holding the program's output back (as flow control does) while what it took is unread: the
// screen changes every hundredth, far more than the link carries, yet what the reader sees is
// never more than a second behind, and at the end it is the program's last screen. And a
// terminal that stops reading for a while gets the screen as soon as it reads again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "pc/PcScreen.h"
#include "terminal/TerminalHost.h"

namespace quorvale {
namespace {

using Clock = std::chrono::steady_clock;

// Just enough of a terminal for the cells of a screen of ASCII text: text, cursor positioning
// (CUP, CUF, CUB, CUU, CUD), the clear; every other sequence is skipped.
class Screen {
 public:
  Screen() { Clear(); }
  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Byte(data[i]);
  }
  std::string Row(int row) const { return Rows[static_cast<std::size_t>(row)]; }

 private:
  void Clear() { Rows.fill(std::string(ScreenWidth, ' ')); }
  void Byte(char b) {
    if (State == 1) {
      State = b == '[' ? 2 : 0;
      Params.clear();
      return;
    }
    if (State == 2) {
      if (b >= 0x40 && b <= 0x7E) {
        State = 0;
        Csi(b);
      } else {
        Params += b;
      }
      return;
    }
    if (b == '\x1b') {
      State = 1;
    } else if (b >= 0x20 && b < 0x7F) {
      Rows[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)] = b;
      if (X < ScreenWidth - 1) ++X;
    }
  }
  void Csi(char final) {
    if (!Params.empty() && Params[0] == '?') return;
    int first = std::atoi(Params.c_str());
    std::size_t semicolon = Params.find(';');
    int second = semicolon == std::string::npos ? 0 : std::atoi(Params.c_str() + semicolon + 1);
    int n = first > 0 ? first : 1;
    switch (final) {
      case 'H':
        Y = std::min(n, ScreenHeight) - 1;
        X = std::min(second > 0 ? second : 1, ScreenWidth) - 1;
        break;
      case 'C': X = std::min(X + n, ScreenWidth - 1); break;
      case 'D': X = std::max(X - n, 0); break;
      case 'A': Y = std::max(Y - n, 0); break;
      case 'B': Y = std::min(Y + n, ScreenHeight - 1); break;
      case 'J':
        if (first == 2) Clear();
        break;
      default: break;
    }
  }
  std::array<std::string, ScreenHeight> Rows;
  int State = 0, X = 0, Y = 0;
  std::string Params;
};

// The rows of the screen: letters, and in the top row the clock six times (more than 2,400
// bytes a second of changes).
std::string Row(int row, const std::string& clock = {}) {
  std::string text(ScreenWidth, ' ');
  for (int i = 0; i < ScreenWidth; ++i)
    text[static_cast<std::size_t>(i)] = static_cast<char>('a' + (row + i) % 26);
  if (row == 0 && !clock.empty())
    for (std::size_t k = 0; k < 6; ++k) text.replace(k * 12, clock.size(), clock);
  return text;
}

// hh:mm:ss.cc of the local clock now.
std::string ClockText(const timespec& now) {
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02ld", local.tm_hour, local.tm_min,
                local.tm_sec, now.tv_nsec / 10'000'000L);
  return text;
}

int SecondsOf(const std::string& text) {
  return std::atoi(text.c_str()) * 3600 + std::atoi(text.c_str() + 3) * 60 +
         std::atoi(text.c_str() + 6);
}

// In the child: a screen of letters with the time of day in the top row, drawn again at every
// pass for runSeconds, the screen said to stay for quietSeconds; then the last text sent to
// report and the screen left as it is.
[[noreturn]] void RunBoard(int slave, int report, double runSeconds, double quietSeconds) {
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "tmux-256color", 1);  // no repeat: every cell of the first frame is sent
  static char name[] = "quorvale";
  static char* argv[] = {name, nullptr};
  TerminalHost host(1, argv);
  const auto end = Clock::now() + std::chrono::duration<double>(runSeconds);
  std::string last;
  auto draw = [&](const std::string& clock) {
    uint8_t* cells = host.Pc.VideoMemory(ColorSegment);
    for (int row = 0; row < ScreenHeight; ++row) {
      const std::string text = Row(row, clock);
      for (int i = 0; i < ScreenWidth; ++i) {
        cells[(row * ScreenWidth + i) * 2] =
            static_cast<uint8_t>(text[static_cast<std::size_t>(i)]);
        cells[(row * ScreenWidth + i) * 2 + 1] = 0x07;
      }
    }
  };
  try {
    while (Clock::now() < end) {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      last = ClockText(now);
      draw(last);
      host.GetTime();
      host.ScreenQuietFor(quietSeconds);
      host.KeyWaiting();
    }
    ssize_t ignored = write(report, last.data(), last.size());
    (void)ignored;
    for (;;) {
      host.GetTime();
      host.ScreenQuietFor(1);
      host.KeyWaiting();
    }
  } catch (...) {
  }
  _exit(0);
}

// A pseudo-terminal of 80 x 25 with RunBoard on the other side; Master is -1 where there is none.
struct BoardOnPty {
  BoardOnPty(double runSeconds, double quietSeconds) {
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0) return;
    grantpt(Master);
    unlockpt(Master);
    Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
    int report[2];
    if (Slave < 0 || pipe(report) != 0) {
      close(Master);
      Master = -1;
      return;
    }
    winsize size{};
    size.ws_row = ScreenHeight;
    size.ws_col = ScreenWidth;
    ioctl(Slave, TIOCSWINSZ, &size);
    Child = fork();
    if (Child == 0) {
      close(report[0]);
      RunBoard(Slave, report[1], runSeconds, quietSeconds);
    }
    close(report[1]);
    Report = report[0];
    fcntl(Master, F_SETFL, O_NONBLOCK);
    fcntl(Report, F_SETFL, O_NONBLOCK);
  }
  ~BoardOnPty() {
    if (Master < 0) return;
    tcflow(Slave, TCOON);
    kill(Child, SIGTERM);
    waitpid(Child, nullptr, 0);
    close(Report);
    close(Slave);
    close(Master);
  }
  BoardOnPty(const BoardOnPty&) = delete;
  BoardOnPty& operator=(const BoardOnPty&) = delete;

  int Master = -1, Slave = -1, Report = -1;
  pid_t Child = -1;
};

void ReadAtRate(double bytesPerSecond, double runSeconds, double firstFrameSeconds) {
  BoardOnPty link(runSeconds, 0.01);
  ASSERT_GE(link.Master, 0);
  const int master = link.Master, slave = link.Slave;

  Screen screen;
  const auto start = Clock::now();
  double budget = 0;
  auto last = start;
  bool framed = false;
  auto framedAt = start;
  std::string finalText;
  int worstBehind = 0, samples = 0, lateReads = 0;
  // A reader that comes late is no link of the kind: what it leaves unread is old however fast
  // the program is, and while it kept the output open the program wrote frame after frame into
  // the pseudo-terminal. The screen is judged again a second after it has caught up.
  bool catchingUp = false;
  auto judgedFrom = start;
  const auto deadline = start + std::chrono::duration<double>(runSeconds + 30);
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = Clock::now();
    if (now - last > std::chrono::milliseconds(25)) {
      catchingUp = true;
      ++lateReads;
    }
    // At the end the link is fast: the last screen must come through.
    const double rate = finalText.empty() ? bytesPerSecond : 1e6;
    budget = std::min(budget + rate * std::chrono::duration<double>(now - last).count(), 4096.0);
    last = now;
    char buffer[4096];
    ssize_t n = read(master, buffer, static_cast<std::size_t>(budget));
    if (n > 0) {
      budget -= static_cast<double>(n);
      screen.Feed(buffer, static_cast<std::size_t>(n));
    }
    // The link holds little: the program's output waits while the reader has not taken it.
    int unread = 0;
    ioctl(master, FIONREAD, &unread);
    tcflow(slave, unread > 16 ? TCOOFF : TCOON);
    if (catchingUp && unread <= 16) {
      catchingUp = false;
      judgedFrom = now + std::chrono::seconds(1);
    }

    bool complete = true;
    for (int row = 1; row < ScreenHeight && complete; ++row) complete = screen.Row(row) == Row(row);
    const std::string shown = screen.Row(0).substr(0, 11);
    if (complete && shown[2] == ':' && !framed) {
      framed = true;
      framedAt = now;
      judgedFrom = now + std::chrono::seconds(1);
    }
    if (framed && finalText.empty() && !catchingUp && now >= judgedFrom) {
      timespec wall{};
      clock_gettime(CLOCK_REALTIME, &wall);
      // A frame read in part shows the new digits on the left of the old ones: ahead, never
      // behind the frame before it.
      int behind = (SecondsOf(ClockText(wall)) - SecondsOf(shown) + 86400 + 43200) % 86400 - 43200;
      worstBehind = std::max(worstBehind, behind);
      ++samples;
    }
    if (finalText.empty()) {
      char text[32];
      ssize_t got = read(link.Report, text, sizeof text);
      if (got > 0) finalText.assign(text, static_cast<std::size_t>(got));
    } else if (shown == finalText) {
      break;
    }
  }
  ASSERT_TRUE(framed) << "no complete frame";
  EXPECT_LT(std::chrono::duration<double>(framedAt - start).count(), firstFrameSeconds);
  EXPECT_GT(samples, 0) << lateReads << " reads came late";
  EXPECT_LE(worstBehind, 1) << samples << " samples, " << lateReads << " reads came late";
  ASSERT_FALSE(finalText.empty());
  // No frame lost: the reader ends up with the program's last screen, every row of it.
  EXPECT_EQ(screen.Row(0), Row(0, finalText));
  for (int row = 1; row < ScreenHeight; ++row) EXPECT_EQ(screen.Row(row), Row(row)) << row;
}

TEST(SlowLink, At2400BytesASecondTheScreenIsNeverMoreThanASecondBehind) { ReadAtRate(2400, 6, 3); }

TEST(SlowLink, At240BytesASecondTheScreenIsNeverMoreThanASecondBehind) { ReadAtRate(240, 14, 12); }

// A board of a frame a second on a terminal that stops reading for longer than a second: the
// frames meanwhile are not taken, and once it reads again the screen comes at once, not at the
// next second.
TEST(SlowLink, WhenTheTerminalReadsAgainTheScreenComesAtOnce) {
  BoardOnPty link(30, 1);
  ASSERT_GE(link.Master, 0);
  Screen screen;
  auto readAll = [&] {
    char buffer[8192];
    ssize_t n;
    while ((n = read(link.Master, buffer, sizeof buffer)) > 0)
      screen.Feed(buffer, static_cast<std::size_t>(n));
  };
  auto waitFor = [&](auto shown, double seconds) {
    const auto start = Clock::now();
    while (!shown() && Clock::now() - start < std::chrono::duration<double>(seconds)) {
      pollfd ready{link.Master, POLLIN, 0};
      poll(&ready, 1, 5);
      readAll();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  waitFor([&] { return screen.Row(ScreenHeight - 1) == Row(ScreenHeight - 1); }, 5);
  ASSERT_EQ(screen.Row(ScreenHeight - 1), Row(ScreenHeight - 1)) << "no complete frame";
  for (double stopped : {1.3, 1.6, 1.9}) {
    tcflow(link.Slave, TCOOFF);
    std::this_thread::sleep_for(std::chrono::duration<double>(stopped));
    readAll();  // what was written before the stop
    const std::string before = screen.Row(0);
    tcflow(link.Slave, TCOON);
    EXPECT_LT(waitFor([&] { return screen.Row(0) != before; }, 1.5), 0.3) << before;
  }
}

}  // namespace
}  // namespace quorvale
