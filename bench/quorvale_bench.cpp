// Measures the program beside two baselines built with it, in pseudo-terminals of 80 x 25, and
// prints every figure of both, their ratios and the targets, as a table on standard error and
// one JSON line on standard output. A target missed is shown, never failed on: the exit code
// says only whether the bench could run.
//
// - Running board, beside an ideal board (bench/ideal_board.c: it sleeps to each turn of the
//   second with an absolute deadline and writes only the changed digits), both at once in the
//   same window: CPU time (the scheduler's nanosecond accounting) as % of one core, wake-ups,
//   bytes per second at steady state, the delay from each turn of the second to the first bytes
//   after it, seconds missed or shown twice, peak resident memory. Two runs: the system time,
//   and a /T time started at a hundredth of .37 (its seconds turn at that hundredth).
// - First complete frame after the start, over several starts of each.
// - Keys: F1, F2, F4 and Esc back to the board, from the key written to the last byte of the
//   screen it brings, beside a program that only replays the screens the program sent
//   (bench/screen_replay.c).
// - Save: F3 on the board, from the key written to the renamed program file in place.
//
//   quorvale_bench <program> [--ideal P] [--replay P] [--window S] [--warmup S]
//                  [--time hh:mm:ss] [--starts N] [--key-rounds N] [--saves N]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Rows = 25;
constexpr int Columns = 80;

double Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Realtime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Just enough of a terminal to know which glyph stands in which cell: text, cursor positioning
// (CUP, CUU, CUD, CUF, CUB, CHA, VPA, CR, LF, BS), erasing, repeating the last glyph (REP);
// every other sequence is skipped.
class Screen {
 public:
  Screen() { Clear(); }

  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Byte(static_cast<unsigned char>(data[i]));
  }

  char32_t At(int column, int row) const {  // both from 1
    return Cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  std::u32string Text(int column, int row, int count) const {
    std::u32string s;
    for (int i = 0; i < count && column + i <= Columns; ++i) s += At(column + i, row);
    return s;
  }

 private:
  enum class State { Text, Escape, Csi, String, StringEscape, Charset };

  void Clear() {
    for (auto& row : Cells) row.fill(U' ');
  }

  void Put(char32_t glyph) {
    Last = glyph;
    Cells[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Column)] = glyph;
    if (Column < Columns - 1) ++Column;  // autowrap is off
  }

  void Byte(unsigned char b) {
    switch (Mode) {
      case State::Text:
        if (Pending > 0) {
          if ((b & 0xC0) == 0x80) {
            Code = (Code << 6) | (b & 0x3F);
            if (--Pending == 0) Put(Code);
            return;
          }
          Pending = 0;
        }
        if (b == 0x1B) {
          Mode = State::Escape;
        } else if (b == '\r') {
          Column = 0;
        } else if (b == '\n') {
          Row = std::min(Row + 1, Rows - 1);
        } else if (b == '\b') {
          Column = std::max(Column - 1, 0);
        } else if (b < 0x20 || b == 0x7F) {
        } else if (b < 0x80) {
          Put(b);
        } else if ((b & 0xE0) == 0xC0) {
          Code = b & 0x1F, Pending = 1;
        } else if ((b & 0xF0) == 0xE0) {
          Code = b & 0x0F, Pending = 2;
        } else if ((b & 0xF8) == 0xF0) {
          Code = b & 0x07, Pending = 3;
        }
        return;
      case State::Escape:
        if (b == '[') {
          Mode = State::Csi, Params.clear();
        } else if (b == ']' || b == 'P' || b == '_' || b == '^') {
          Mode = State::String;
        } else if (b == '(' || b == ')' || b == '*' || b == '+' || b == '#') {
          Mode = State::Charset;
        } else {
          Mode = State::Text;
        }
        return;
      case State::Charset: Mode = State::Text; return;
      case State::String:
        if (b == 0x07) Mode = State::Text;
        if (b == 0x1B) Mode = State::StringEscape;
        return;
      case State::StringEscape: Mode = b == '\\' ? State::Text : State::String; return;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          Mode = State::Text;
          Csi(static_cast<char>(b));
        } else {
          Params += static_cast<char>(b);
        }
        return;
    }
  }

  void Csi(char final) {
    if (!Params.empty() && (Params[0] == '?' || Params[0] == '>' || Params[0] == '=')) return;
    std::vector<int> n;
    std::stringstream in(Params);
    std::string field;
    while (std::getline(in, field, ';')) n.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
    auto arg = [&](std::size_t i, int fallback) {
      return i < n.size() && n[i] > 0 ? n[i] : fallback;
    };
    auto clampRow = [](int r) { return std::clamp(r, 0, Rows - 1); };
    auto clampColumn = [](int c) { return std::clamp(c, 0, Columns - 1); };
    switch (final) {
      case 'H':
      case 'f':
        Row = clampRow(arg(0, 1) - 1);
        Column = clampColumn(arg(1, 1) - 1);
        break;
      case 'A': Row = clampRow(Row - arg(0, 1)); break;
      case 'B': Row = clampRow(Row + arg(0, 1)); break;
      case 'C': Column = clampColumn(Column + arg(0, 1)); break;
      case 'D': Column = clampColumn(Column - arg(0, 1)); break;
      case 'G': Column = clampColumn(arg(0, 1) - 1); break;
      case 'd': Row = clampRow(arg(0, 1) - 1); break;
      case 'J':
        if (arg(0, 0) == 2 || arg(0, 0) == 3) Clear();
        break;
      case 'b':
        for (int i = arg(0, 1); i > 0 && Last != 0; --i) Put(Last);
        break;
      default: break;
    }
  }

  std::array<std::array<char32_t, Columns>, Rows> Cells{};
  State Mode = State::Text;
  std::string Params;
  char32_t Code = 0;
  char32_t Last = 0;  // the last glyph, for REP
  int Pending = 0;
  int Row = 0, Column = 0;
};

// Where the shipped nine-clock board shows its times (column, row, from 1).
// clang-format off
constexpr std::array<std::array<int, 2>, 9> TimePositions = {{{10, 5}, {36, 5}, {62, 5},
                                                               {10, 12}, {36, 12}, {62, 12},
                                                               {10, 19}, {36, 19}, {62, 19}}};
// clang-format on

// hh:mm:ss as seconds of the day, or nothing.
std::optional<int> ShownSeconds(const std::u32string& t) {
  if (t.size() != 8 || t[2] != U':' || t[5] != U':') return std::nullopt;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[static_cast<std::size_t>(i)] < U'0' || t[static_cast<std::size_t>(i)] > U'9')
      return std::nullopt;
  auto two = [&](int i) {
    return static_cast<int>((t[static_cast<std::size_t>(i)] - U'0') * 10 +
                            (t[static_cast<std::size_t>(i) + 1] - U'0'));
  };
  return two(0) * 3600 + two(3) * 60 + two(6);
}

bool CompleteFrame(const Screen& screen) {
  if (screen.At(1, 1) != U'╔' || screen.At(79, 22) != U'╝' || screen.At(1, 22) != U'╚')
    return false;
  for (const auto& p : TimePositions)
    if (!ShownSeconds(screen.Text(p[0], p[1], 8))) return false;
  return true;
}

struct ProcessSample {
  unsigned long long CpuNs = 0, Timeslices = 0, Switches = 0, PeakRssKb = 0, RssKb = 0, PssKb = 0;
  bool Ok = false;
};

ProcessSample Sample(pid_t pid) {
  ProcessSample s;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long waitNs = 0;
  if (!(sched >> s.CpuNs >> waitNs >> s.Timeslices)) return s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned long long v = 0;
    if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %llu", &v) == 1) s.Switches += v;
    if (std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %llu", &v) == 1) s.Switches += v;
    if (std::sscanf(line.c_str(), "VmHWM: %llu", &v) == 1) s.PeakRssKb = v;
  }
  // The resident memory now and its proportional share (pages shared with other processes,
  // the C library's among them, counted in part).
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  while (std::getline(rollup, line)) {
    unsigned long long v = 0;
    if (std::sscanf(line.c_str(), "Rss: %llu", &v) == 1) s.RssKb = v;
    if (std::sscanf(line.c_str(), "Pss: %llu", &v) == 1) s.PssKb = v;
  }
  s.Ok = true;
  return s;
}

struct Stats {
  double Median = NAN, P99 = NAN, Max = NAN;
  std::size_t Count = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  s.Count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto rank = [&](double q) {
    std::size_t i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, i == 0 ? 0 : i - 1)];
  };
  s.Median = rank(0.5);
  s.P99 = rank(0.99);
  s.Max = v.back();
  return s;
}

std::string Number(double x, int decimals = 3) {
  if (!std::isfinite(x)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Chunk {
  double Real;  // CLOCK_REALTIME when it was read
  double Mono;  // CLOCK_MONOTONIC then
  std::size_t Size;
};

struct Change {
  double Real;
  int Seconds;
};

// A program in a pseudo-terminal of its own, and everything it sent.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    StopReader();
    if (Pid > 0 && !Exited) End(false);
    if (Master >= 0) close(Master);
  }

  // A reader of its own: each piece is stamped when this program's output comes, never later
  // because another program's was being read.
  void StartReader() {
    Reading = true;
    Reader = std::thread([this] {
      while (Reading && !Closed) {
        pollfd p{Master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) ReadNow();
      }
    });
  }
  void StopReader() {
    if (!Reader.joinable()) return;
    Reading = false;
    Reader.join();
  }
  bool HasReader() const { return Reader.joinable(); }

  bool Start(const std::string& path, const std::vector<std::string>& args) {
    winsize size{};
    size.ws_row = Rows;
    size.ws_col = Columns;
    StartReal = Realtime();
    StartMono = Monotonic();
    Pid = forkpty(&Master, nullptr, nullptr, &size);
    if (Pid < 0) return false;
    if (Pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      std::vector<std::string> owned(args);
      std::string program = path;
      std::vector<char*> argv{program.data()};
      for (std::string& a : owned) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Reads what is there now, stamping each piece as it comes; the screen is fed later, so that
  // a second child ready at the same moment is read before any parsing.
  void ReadNow() {
    char buffer[65536];
    for (;;) {
      ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) Closed = true;
        return;
      }
      const double real = Realtime(), mono = Monotonic();
      std::lock_guard<std::mutex> hold(Lock);
      Chunks.push_back({real, mono, static_cast<std::size_t>(n)});
      Output.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void Digest() {
    std::lock_guard<std::mutex> hold(Lock);
    for (; Digested < Chunks.size(); ++Digested) {
      const Chunk& c = Chunks[Digested];
      Scr.Feed(Output.data() + FedBytes, c.Size);
      FedBytes += c.Size;
      if (!std::isfinite(FirstFrameMono) && CompleteFrame(Scr)) {
        FirstFrameMono = c.Mono;
        FirstFrameBytes = FedBytes;
      }
      std::optional<int> now = ShownSeconds(Scr.Text(TimePositions[0][0], TimePositions[0][1], 8));
      if (now && now != Shown) {
        Shown = now;
        Changes.push_back({c.Real, *now});
      }
    }
  }

  bool Key(std::string_view bytes) const {
    return write(Master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Ends it with Enter (the program) or SIGTERM (the baselines) and collects its exit code,
  // reading whatever it sends meanwhile.
  int End(bool byEnter) {
    StopReader();
    if (!Exited && waitpid(Pid, &Status, WNOHANG) == Pid) Exited = true;
    if (!Exited) {
      if (!byEnter || !Key("\r")) kill(Pid, SIGTERM);
      const double until = Monotonic() + 3;
      while (!Exited && Monotonic() < until) {
        pollfd p{Master, POLLIN, 0};
        poll(&p, 1, 20);
        ReadNow();
        if (waitpid(Pid, &Status, WNOHANG) == Pid) Exited = true;
      }
      if (!Exited) {
        kill(Pid, SIGKILL);
        waitpid(Pid, &Status, 0);
        Exited = true;
      }
    }
    Digest();
    if (WIFEXITED(Status)) return WEXITSTATUS(Status);
    return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : -1;
  }

  double FirstFrameMs() const { return (FirstFrameMono - StartMono) * 1000; }

  pid_t Pid = -1;
  int Master = -1;
  double StartReal = NAN, StartMono = NAN, FirstFrameMono = NAN;
  std::size_t FirstFrameBytes = 0;  // everything sent up to the first complete frame
  Screen Scr;
  std::vector<Chunk> Chunks;
  std::string Output;
  std::vector<Change> Changes;  // clock 1's time, whenever it changes
  std::optional<int> Shown;
  std::atomic<bool> Closed = false;
  bool Exited = false;
  int Status = 0;

 private:
  std::thread Reader;
  std::atomic<bool> Reading = false;
  std::mutex Lock;
  std::size_t Digested = 0, FedBytes = 0;
};

// Reads from the children (and extra, when given, is polled too and called when ready) until
// the monotonic clock reaches until or done says so.
void Pump(const std::vector<Child*>& children, double until, const std::function<bool()>& done = {},
          int extraFd = -1, const std::function<void()>& extra = {}) {
  for (;;) {
    if (done && done()) return;
    const double left = until - Monotonic();
    if (left <= 0) return;
    std::vector<pollfd> fds;
    for (Child* c : children)
      fds.push_back({c->Closed || c->HasReader() ? -1 : c->Master, POLLIN, 0});
    if (extraFd >= 0) fds.push_back({extraFd, POLLIN, 0});
    // Children read by their own readers are looked at every few milliseconds.
    const double wait = std::min(left, 0.005);
    timespec timeout{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
    ppoll(fds.data(), fds.size(), &timeout, nullptr);
    for (std::size_t i = 0; i < children.size(); ++i)
      if (fds[i].revents && !children[i]->HasReader()) children[i]->ReadNow();
    if (extraFd >= 0 && fds.back().revents && extra) extra();
    for (Child* c : children) c->Digest();
  }
}

// A copy of the program in a directory of its own, removed at the end: saves change it.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program) {
    char dirTemplate[] = "/tmp/quorvale-bench-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) return;
    Dir = dirTemplate;
    std::error_code ec;
    fs::copy_file(program, Path(), ec);
    fs::permissions(Path(), fs::perms::owner_all, fs::perm_options::add, ec);
    Ok = !ec;
  }
  ~ProgramCopy() {
    std::error_code ec;
    if (!Dir.empty()) fs::remove_all(Dir, ec);
  }
  std::string Path() const { return (Dir / "quorvale").string(); }
  fs::path Dir;
  bool Ok = false;
};

struct Options {
  std::string Program, Ideal, Replay;
  double Window = 20;
  double Warmup = 6;  // past the 5 s of the key hints: the window is the steady state
  std::string Time = "12:00:00";
  int Starts = 10, KeyRounds = 8, Saves = 8;
  int Rounds = 5;           // side-by-side runs on the system time: CPU is judged on their median
  double IdleWindow = 10;   // seconds in each menu
  double SlowSeconds = 20;  // seconds of each slow-link run after its first frame
  unsigned long long PssBefore = 813;  // KB: one board's Pss before the layout work
};

// What one child did in the measuring window.
struct Figures {
  int ExitCode = -1;
  double FirstFrameMs = NAN, CpuPercent = NAN, WakeupsPerS = NAN, TimeslicesPerS = NAN,
         BytesPerS = NAN;
  double Phase = 0;
  Stats Delay;
  int Turned = 0, Missed = 0, Repeated = 0;
  unsigned long long PeakRssKb = 0, RssKb = 0, PssKb = 0;
  std::size_t FirstFrameBytes = 0;
  std::string Error;
};

Figures Measure(Child& c, double windowStart, double windowEnd, const ProcessSample& atStart,
                const ProcessSample& atEnd, bool phased) {
  Figures f;
  f.FirstFrameMs = c.FirstFrameMs();
  f.FirstFrameBytes = c.FirstFrameBytes;
  if (!atStart.Ok || !atEnd.Ok) {
    f.Error = "ended before the measuring window closed";
    return f;
  }
  const double window = windowEnd - windowStart;
  std::size_t bytes = 0;
  for (const Chunk& k : c.Chunks)
    if (k.Real >= windowStart && k.Real < windowEnd) bytes += k.Size;
  f.CpuPercent = static_cast<double>(atEnd.CpuNs - atStart.CpuNs) / (window * 1e9) * 100;
  f.WakeupsPerS = static_cast<double>(atEnd.Switches - atStart.Switches) / window;
  f.TimeslicesPerS = static_cast<double>(atEnd.Timeslices - atStart.Timeslices) / window;
  f.BytesPerS = static_cast<double>(bytes) / window;
  f.PeakRssKb = atEnd.PeakRssKb;
  f.RssKb = atEnd.RssKb;
  f.PssKb = atEnd.PssKb;

  // The moment within each second at which the shown seconds turn: 0 for the system time; for
  // /T the hundredth at which the clock was read at start, found as the hundredth just below
  // the earliest turn observed (the seconds turn on a hundredth).
  if (phased) {
    double earliest = 1;
    for (const Change& k : c.Changes)
      if (k.Real >= windowStart && k.Real < windowEnd)
        earliest = std::min(earliest, k.Real - std::floor(k.Real));
    f.Phase = std::floor(earliest * 100) / 100;
  }
  std::vector<double> delays;
  for (double boundary = std::floor(windowStart - f.Phase) + 1 + f.Phase; boundary < windowEnd;
       boundary += 1) {
    auto it = std::lower_bound(c.Chunks.begin(), c.Chunks.end(), boundary,
                               [](const Chunk& k, double t) { return k.Real < t; });
    if (it != c.Chunks.end() && it->Real < boundary + 1)
      delays.push_back((it->Real - boundary) * 1000);
  }
  f.Delay = Summarise(delays);

  // Every change of clock 1 in the window must be one second on; one change per second.
  for (std::size_t i = 1; i < c.Changes.size(); ++i) {
    if (c.Changes[i].Real < windowStart || c.Changes[i].Real >= windowEnd) continue;
    ++f.Turned;
    int step = (c.Changes[i].Seconds - c.Changes[i - 1].Seconds + 86400) % 86400;
    if (step == 0 || step > 43200)
      ++f.Repeated;
    else if (step > 1)
      f.Missed += step - 1;
  }
  return f;
}

std::string Json(const Figures& f) {
  std::string json = "{\"exit_code\":" + std::to_string(f.ExitCode) +
                     ",\"first_frame_ms\":" + Number(f.FirstFrameMs, 2);
  if (!f.Error.empty()) return json + ",\"error\":" + Quoted(f.Error) + "}";
  json += ",\"cpu_percent\":" + Number(f.CpuPercent, 4);
  json += ",\"wakeups_per_s\":" + Number(f.WakeupsPerS, 1);
  json += ",\"timeslices_per_s\":" + Number(f.TimeslicesPerS, 1);
  json += ",\"bytes_per_s\":" + Number(f.BytesPerS, 1);
  json += ",\"turn_phase_s\":" + Number(f.Phase, 2);
  json += ",\"second_delay_ms\":{\"median\":" + Number(f.Delay.Median, 3) +
          ",\"p99\":" + Number(f.Delay.P99, 3) + ",\"max\":" + Number(f.Delay.Max, 3) +
          ",\"seconds\":" + std::to_string(f.Delay.Count) + "}";
  json += ",\"seconds_turned\":" + std::to_string(f.Turned) +
          ",\"seconds_missed\":" + std::to_string(f.Missed) +
          ",\"seconds_repeated\":" + std::to_string(f.Repeated);
  return json + ",\"peak_rss_kb\":" + std::to_string(f.PeakRssKb) +
         ",\"rss_kb\":" + std::to_string(f.RssKb) + ",\"pss_kb\":" + std::to_string(f.PssKb) +
         ",\"first_frame_bytes\":" + std::to_string(f.FirstFrameBytes) + "}";
}

double Ratio(double a, double b) { return b > 0 ? a / b : NAN; }

struct SteadyRun {
  std::vector<std::string> Args;
  Figures Program, Ideal;
  std::string Error;
};

// The program and the ideal board started together, measured in the same window.
SteadyRun RunSteady(const Options& options, bool shifted) {
  SteadyRun run;
  if (shifted) run.Args = {"/T" + options.Time};
  ProgramCopy copy(options.Program);
  if (!copy.Ok) {
    run.Error = "cannot copy " + options.Program;
    return run;
  }
  if (shifted) {  // wait for the hundredth .37 of the wall clock
    for (;;) {
      const double frac = Realtime() - std::floor(Realtime());
      if (frac >= 0.37 && frac < 0.372) break;
      double wait = 0.37 - frac;
      if (wait < 0) wait += 1;
      if (wait > 0.003) usleep(static_cast<useconds_t>((wait - 0.002) * 1e6));
    }
  }
  Child ideal, program;
  if (!ideal.Start(options.Ideal,
                   shifted ? std::vector<std::string>{options.Time} : std::vector<std::string>{}) ||
      !program.Start(copy.Path(), run.Args)) {
    run.Error = "forkpty";
    return run;
  }
  ideal.StartReader();
  program.StartReader();
  const std::vector<Child*> both{&program, &ideal};
  auto framed = [&] {
    return std::isfinite(program.FirstFrameMono) && std::isfinite(ideal.FirstFrameMono);
  };
  Pump(both, Monotonic() + 10, framed);  // no frame within 10 s: it does not run
  if (!framed()) {
    run.Program.ExitCode = program.End(true);
    run.Ideal.ExitCode = ideal.End(false);
    run.Error = "no complete frame within 10 s";
    return run;
  }
  Pump(both, std::max(program.FirstFrameMono, ideal.FirstFrameMono) + options.Warmup);
  const double windowStart = Realtime();
  const ProcessSample programStart = Sample(program.Pid), idealStart = Sample(ideal.Pid);
  Pump(both, Monotonic() + options.Window);
  const double windowEnd = Realtime();
  const ProcessSample programEnd = Sample(program.Pid), idealEnd = Sample(ideal.Pid);
  run.Program = Measure(program, windowStart, windowEnd, programStart, programEnd, shifted);
  run.Ideal = Measure(ideal, windowStart, windowEnd, idealStart, idealEnd, shifted);
  run.Program.ExitCode = program.End(true);
  run.Ideal.ExitCode = ideal.End(false);
  return run;
}

struct Starts {
  std::vector<double> Program, Ideal;
};

// Starts of each, one after the other, up to the first complete frame.
Starts RunStarts(const Options& options) {
  Starts s;
  ProgramCopy copy(options.Program);
  if (!copy.Ok) return s;
  for (int i = 0; i < options.Starts; ++i)
    for (bool isProgram : {true, false}) {
      Child c;
      if (!c.Start(isProgram ? copy.Path() : options.Ideal, {})) continue;
      Pump({&c}, Monotonic() + 10, [&] { return std::isfinite(c.FirstFrameMono); });
      if (std::isfinite(c.FirstFrameMono))
        (isProgram ? s.Program : s.Ideal).push_back(c.FirstFrameMs());
      c.End(isProgram);
      usleep(static_cast<useconds_t>(37000 + 11000 * i));  // the next start at another moment
    }
  return s;
}

// The next moment, at least a little after now, whose fraction of a second is .30 or .70 of
// the wall clock: far from the turns of the seconds at .00, so no tick falls into a response.
double NextSlot() {
  const double now = Realtime() + 0.05;
  const double whole = std::floor(now);
  for (double slot : {0.30, 0.70, 1.30})
    if (whole + slot >= now) return whole + slot;
  return whole + 1.70;
}

// Reads on until the wall clock reaches real.
void PumpUntilReal(const std::vector<Child*>& children, double real) {
  Pump(children, Monotonic() + (real - Realtime()));
}

constexpr double ResponseWindow = 0.2;  // seconds: every screen is complete well within this

struct KeyEvent {
  std::string Name, Bytes;
};

// One key: written at the next slot; the time to the last byte of what came within the window.
double PressAndTime(Child& c, const KeyEvent& key, std::string* response) {
  PumpUntilReal({&c}, NextSlot());
  const std::size_t before = c.Chunks.size(), bytesBefore = c.Output.size();
  const double sent = Monotonic();
  if (!c.Key(key.Bytes)) return NAN;
  Pump({&c}, sent + ResponseWindow);
  if (response) *response = c.Output.substr(bytesBefore);
  return c.Chunks.size() > before ? (c.Chunks.back().Mono - sent) * 1000 : NAN;
}

struct KeyFigures {
  std::vector<std::string> Names;  // in the order of the first press
  std::vector<std::vector<double>> Program, Replay;
  Stats Save;
  std::string Error;
  std::vector<double>& Of(std::vector<std::vector<double>>& v, const std::string& name) {
    auto at = std::find(Names.begin(), Names.end(), name);
    if (at == Names.end()) {
      Names.push_back(name);
      Program.emplace_back();
      Replay.emplace_back();
      at = Names.end() - 1;
    }
    return v[static_cast<std::size_t>(at - Names.begin())];
  }
};

void PutRecord(std::string& out, std::string_view bytes) {
  const auto size = static_cast<uint32_t>(bytes.size());
  out.append(reinterpret_cast<const char*>(&size), 4);
  out.append(bytes);
}

// The keys on the program, recorded; then F3 saves; then the same keys on the replaying program.
KeyFigures RunKeys(const Options& options) {
  KeyFigures k;
  ProgramCopy copy(options.Program);
  Child program;
  if (!copy.Ok || !program.Start(copy.Path(), {})) {
    k.Error = "cannot start the program";
    return k;
  }
  Pump({&program}, Monotonic() + 10, [&] { return std::isfinite(program.FirstFrameMono); });
  if (!std::isfinite(program.FirstFrameMono)) {
    program.End(true);
    k.Error = "no complete frame within 10 s";
    return k;
  }
  Pump({&program}, program.FirstFrameMono + options.Warmup);

  const std::vector<KeyEvent> round = {{"F1", "\x1bOP"}, {"Esc from help", "\x1b"},
                                       {"F2", "\x1bOQ"}, {"Esc from setup", "\x1b"},
                                       {"F4", "\x1bOS"}, {"Esc from colours", "\x1b"}};
  std::string recording;
  PumpUntilReal({&program}, NextSlot() - 0.1);
  PutRecord(recording, "");
  PutRecord(recording, program.Output);
  for (int r = 0; r < options.KeyRounds; ++r)
    for (const KeyEvent& key : round) {
      std::string response;
      k.Of(k.Program, key.Name).push_back(PressAndTime(program, key, &response));
      PutRecord(recording, key.Bytes);
      PutRecord(recording, response);
    }

  // F3 saves at once: the time until the renamed file is in place.
  std::vector<double> saves;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0 && inotify_add_watch(watch, copy.Dir.c_str(), IN_MOVED_TO) >= 0) {
    for (int i = 0; i < options.Saves; ++i) {
      PumpUntilReal({&program}, NextSlot());
      double placed = NAN;
      auto readEvents = [&] {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        const double at = Monotonic();
        while ((n = read(watch, buffer, sizeof buffer)) > 0)
          for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
            if (e->len > 0 && std::strcmp(e->name, "quorvale") == 0) placed = at;
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          }
      };
      const double sent = Monotonic();
      if (!program.Key("\x1bOR")) break;
      Pump(
          {&program}, sent + 1, [&] { return std::isfinite(placed); }, watch, readEvents);
      saves.push_back((placed - sent) * 1000);
      Pump({&program}, Monotonic() + ResponseWindow);
    }
  }
  if (watch >= 0) close(watch);
  k.Save = Summarise(saves);
  program.End(true);

  // The replaying program, fed the same keys at the same moments of the second.
  char recordTemplate[] = "/tmp/quorvale-bench-replay-XXXXXX";
  const int fd = mkstemp(recordTemplate);
  const bool written = fd >= 0 && write(fd, recording.data(), recording.size()) ==
                                      static_cast<ssize_t>(recording.size());
  if (fd >= 0) close(fd);
  Child replay;
  if (written && replay.Start(options.Replay, {recordTemplate})) {
    Pump({&replay}, Monotonic() + 10, [&] { return std::isfinite(replay.FirstFrameMono); });
    for (int r = 0; r < options.KeyRounds; ++r)
      for (const KeyEvent& key : round)
        k.Of(k.Replay, key.Name).push_back(PressAndTime(replay, key, nullptr));
    replay.End(false);
  } else {
    k.Error = "cannot start the replaying program";
  }
  unlink(recordTemplate);
  return k;
}

struct IdleFigures {
  std::string Name;
  double CpuPercent = NAN, WakeupsPerS = NAN;
};

// The program resting in the setup menu, the colour menu and the help, where nothing on the
// screen changes until a key: its CPU and wake-ups there.
std::vector<IdleFigures> RunIdle(const Options& options, std::string& error) {
  std::vector<IdleFigures> out;
  ProgramCopy copy(options.Program);
  Child program;
  if (!copy.Ok || !program.Start(copy.Path(), {})) {
    error = "cannot start the program";
    return out;
  }
  Pump({&program}, Monotonic() + 10, [&] { return std::isfinite(program.FirstFrameMono); });
  Pump({&program}, Monotonic() + 1);
  const std::pair<const char*, const char*> menus[] = {
      {"setup menu", "\x1bOQ"}, {"colour menu", "\x1bOS"}, {"help", "\x1bOP"}};
  for (auto [name, key] : menus) {
    IdleFigures f;
    f.Name = name;
    program.Key(key);
    Pump({&program}, Monotonic() + 1);  // drawn, and any first moments of it over
    const ProcessSample a = Sample(program.Pid);
    Pump({&program}, Monotonic() + options.IdleWindow);
    const ProcessSample b = Sample(program.Pid);
    if (a.Ok && b.Ok) {
      f.CpuPercent = static_cast<double>(b.CpuNs - a.CpuNs) / (options.IdleWindow * 1e9) * 100;
      f.WakeupsPerS = static_cast<double>(b.Switches - a.Switches) / options.IdleWindow;
    }
    out.push_back(f);
    program.Key("\x1b");
    Pump({&program}, Monotonic() + 1);
  }
  program.End(true);
  return out;
}

struct SlowLinkFigures {
  double Rate = 0;
  double FirstFrameS = NAN;
  std::size_t FirstFrameBytes = 0;
  int WorstBehind = -1;  // seconds clock 1 showed behind the time it should, after its frame
  int Samples = 0;
  std::string Error;
};

// The program on a link that carries rate bytes a second and holds little: its output is held
// back (flow control) while the reader has not taken what it got. Started with /T, so that
// the time clock 1 should show is known at every moment.
SlowLinkFigures RunSlowLink(const Options& options, double rate) {
  SlowLinkFigures f;
  f.Rate = rate;
  ProgramCopy copy(options.Program);
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = Rows;
  size.ws_col = Columns;
  if (!copy.Ok || openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    f.Error = "openpty";
    return f;
  }
  const std::string path = copy.Path(), time = "/T" + options.Time;
  const double startReal = Realtime();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    setenv("TERM", "xterm-256color", 1);
    execl(path.c_str(), path.c_str(), time.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  const int shownAtStart =
      ShownSeconds(std::u32string(options.Time.begin(), options.Time.end())).value_or(0);
  Screen screen;
  std::size_t bytes = 0;
  double budget = 0, last = Monotonic(), framedAt = NAN;
  const double start = last, end = start + 60 + options.SlowSeconds;
  while (Monotonic() < end) {
    usleep(10000);
    const double now = Monotonic();
    budget = std::min(budget + rate * (now - last), 4096.0);
    last = now;
    char buffer[4096];
    const ssize_t n = read(master, buffer, static_cast<std::size_t>(budget));
    if (n > 0) {
      budget -= static_cast<double>(n);
      bytes += static_cast<std::size_t>(n);
      screen.Feed(buffer, static_cast<std::size_t>(n));
    }
    int unread = 0;
    ioctl(master, FIONREAD, &unread);
    tcflow(slave, unread > 16 ? TCOOFF : TCOON);
    if (!std::isfinite(framedAt) && CompleteFrame(screen)) {
      framedAt = now;
      f.FirstFrameS = now - start;
      f.FirstFrameBytes = bytes;
    }
    if (std::isfinite(framedAt) && now > framedAt + 1) {
      const std::optional<int> shown =
          ShownSeconds(screen.Text(TimePositions[0][0], TimePositions[0][1], 8));
      if (shown) {
        const int should =
            (shownAtStart + static_cast<int>(std::floor(Realtime() - startReal))) % 86400;
        // A frame read in part shows new digits left of old ones: ahead, never behind.
        const int behind = (should - *shown + 86400 + 43200) % 86400 - 43200;
        f.WorstBehind = std::max(f.WorstBehind, behind);
        ++f.Samples;
      }
      if (now > framedAt + 1 + options.SlowSeconds) break;
    }
  }
  if (!std::isfinite(framedAt)) f.Error = "no complete frame within 60 s";
  tcflow(slave, TCOON);
  kill(pid, SIGTERM);
  for (int i = 0; i < 300 && waitpid(pid, nullptr, WNOHANG) != pid; ++i) {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(slave);
  close(master);
  return f;
}

std::string Loadavg() {
  std::ifstream in("/proc/loadavg");
  double a = NAN, b = NAN, c = NAN;
  in >> a >> b >> c;
  return "[" + Number(a, 2) + "," + Number(b, 2) + "," + Number(c, 2) + "]";
}

std::string FileSystemOf(const std::string& path) {
  struct statfs s {};
  if (statfs(path.c_str(), &s) != 0) return "unknown";
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext4";
    case 0x794c7630: return "overlayfs";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    default: return "other";
  }
}

// One line of the table on standard error.
void Row(const char* figure, double program, double ideal, const char* target, bool held,
         int decimals = 3) {
  std::fprintf(stderr, "  %-32s %12s %12s %8s  %-34s %s\n", figure,
               Number(program, decimals).c_str(), Number(ideal, decimals).c_str(),
               Number(Ratio(program, ideal), 2).c_str(), target, held ? "held" : "MISSED");
}

struct Target {
  std::string Name;
  bool Held;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const fs::path beside = fs::path(argv[0]).parent_path();
  options.Ideal = (beside / "quorvale_ideal").string();
  options.Replay = (beside / "quorvale_replay").string();
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--window" && value)
      options.Window = std::atof(argv[++i]);
    else if (a == "--warmup" && value)
      options.Warmup = std::atof(argv[++i]);
    else if (a == "--time" && value)
      options.Time = argv[++i];
    else if (a == "--ideal" && value)
      options.Ideal = argv[++i];
    else if (a == "--replay" && value)
      options.Replay = argv[++i];
    else if (a == "--starts" && value)
      options.Starts = std::atoi(argv[++i]);
    else if (a == "--key-rounds" && value)
      options.KeyRounds = std::atoi(argv[++i]);
    else if (a == "--saves" && value)
      options.Saves = std::atoi(argv[++i]);
    else if (a == "--rounds" && value)
      options.Rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--idle-window" && value)
      options.IdleWindow = std::atof(argv[++i]);
    else if (a == "--slow-seconds" && value)
      options.SlowSeconds = std::atof(argv[++i]);
    else if (a == "--pss-before" && value)
      options.PssBefore = std::strtoull(argv[++i], nullptr, 10);
    else if (options.Program.empty())
      options.Program = a;
    else
      usage = true;
  }
  if (usage || options.Program.empty()) {
    std::fprintf(
        stderr,
        "usage: %s <program> [--ideal P] [--replay P] [--window S] [--warmup S] [--time hh:mm:ss]\n"
        "       [--starts N] [--key-rounds N] [--saves N] [--rounds N] [--idle-window S]\n"
        "       [--slow-seconds S] [--pss-before KB]\n",
        argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string loadBefore = Loadavg();

  // Rounds on the system time, then one on /T.
  std::vector<SteadyRun> runs;
  for (int r = 0; r < options.Rounds; ++r) runs.push_back(RunSteady(options, false));
  runs.push_back(RunSteady(options, true));
  const Starts starts = RunStarts(options);
  KeyFigures keys = RunKeys(options);
  std::string idleError;
  const std::vector<IdleFigures> idle = RunIdle(options, idleError);
  const SlowLinkFigures slow[2] = {RunSlowLink(options, 2400), RunSlowLink(options, 240)};

  // The figures, the ratios and the targets.
  std::vector<Target> targets;
  std::string json =
      "{\"program\":" + Quoted(options.Program) + ",\"ideal\":" + Quoted(options.Ideal) +
      ",\"replay\":" + Quoted(options.Replay) +
      ",\"terminal\":\"80x25 xterm-256color\",\"file_system\":" + Quoted(FileSystemOf("/tmp")) +
      ",\"load_before\":" + loadBefore + ",\"runs\":[";
  std::fprintf(stderr, "%-34s %12s %12s %8s  %-34s\n", "figure", "quorvale", "ideal", "ratio",
               "target");
  bool secondsHeld = true, worstHeld = true, bytesHeld = true, rssHeld = true, pssHeld = true;
  std::vector<double> cpuRatios;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const bool shifted = i + 1 == runs.size();
    const SteadyRun& r = runs[i];
    const Figures& p = r.Program;
    const Figures& d = r.Ideal;
    json += std::string(i ? "," : "") + "{\"args\":[";
    for (std::size_t a = 0; a < r.Args.size(); ++a) {
      if (a) json += ",";
      json += Quoted(r.Args[a]);
    }
    json += "]";
    if (!r.Error.empty()) json += ",\"error\":" + Quoted(r.Error);
    json += ",\"quorvale\":" + Json(p) + ",\"ideal\":" + Json(d);
    const double worstLimit = std::max(1.0, 2 * d.Delay.Max);
    json += ",\"ratio\":{\"cpu\":" + Number(Ratio(p.CpuPercent, d.CpuPercent), 3) +
            ",\"bytes_per_s\":" + Number(Ratio(p.BytesPerS, d.BytesPerS), 3) +
            ",\"worst_second\":" + Number(Ratio(p.Delay.Max, d.Delay.Max), 3) +
            ",\"median_second\":" + Number(Ratio(p.Delay.Median, d.Delay.Median), 3) +
            ",\"first_frame\":" + Number(Ratio(p.FirstFrameMs, d.FirstFrameMs), 3) +
            ",\"peak_rss\":" +
            Number(Ratio(static_cast<double>(p.PeakRssKb), static_cast<double>(d.PeakRssKb)), 3) +
            "},\"worst_second_limit_ms\":" + Number(worstLimit, 3) + "}";

    const bool ok = r.Error.empty() && p.Error.empty() && d.Error.empty();
    if (ok && !shifted) cpuRatios.push_back(Ratio(p.CpuPercent, d.CpuPercent));
    const bool seconds = ok && p.Missed == 0 && p.Repeated == 0 && p.Turned > 0;
    const bool worst = ok && p.Delay.Max <= worstLimit;
    const bool bytes = ok && p.BytesPerS <= d.BytesPerS;
    const bool rss = ok && p.PeakRssKb <= d.PeakRssKb + 300;
    const bool pss = ok && p.PssKb <= options.PssBefore;
    secondsHeld = secondsHeld && seconds, worstHeld = worstHeld && worst;
    bytesHeld = bytesHeld && bytes, rssHeld = rssHeld && rss, pssHeld = pssHeld && pss;
    std::fprintf(stderr, "run %zu %s%s\n", i + 1,
                 shifted ? ("/T" + options.Time).c_str() : "(system time)",
                 ok ? "" : ("  error: " + r.Error + p.Error + d.Error).c_str());
    Row("CPU, % of one core", p.CpuPercent, d.CpuPercent, "median of the rounds below", true, 4);
    Row("seconds missed", p.Missed, d.Missed, "none", seconds, 0);
    Row("seconds shown twice", p.Repeated, d.Repeated, "none", seconds, 0);
    Row("worst second, ms after turn", p.Delay.Max, d.Delay.Max,
        ("<= " + Number(worstLimit, 2) + " (1 ms or 2 x ideal)").c_str(), worst);
    Row("median second, ms after turn", p.Delay.Median, d.Delay.Median, "", true);
    Row("bytes per second", p.BytesPerS, d.BytesPerS, "<= ideal", bytes, 1);
    Row("wake-ups per second", p.WakeupsPerS, d.WakeupsPerS, "", true, 1);
    Row("peak resident memory, KB", static_cast<double>(p.PeakRssKb),
        static_cast<double>(d.PeakRssKb), "<= ideal + 300 KB", rss, 0);
    Row("resident memory now, KB", static_cast<double>(p.RssKb), static_cast<double>(d.RssKb), "",
        true, 0);
    Row("proportional memory (Pss), KB", static_cast<double>(p.PssKb), static_cast<double>(d.PssKb),
        ("<= " + std::to_string(options.PssBefore) + " KB (before)").c_str(), pss, 0);
    Row("first frame, bytes", static_cast<double>(p.FirstFrameBytes),
        static_cast<double>(d.FirstFrameBytes), "", true, 0);
  }
  json += "]";
  const Stats cpuStats = Summarise(cpuRatios);
  const double cpuLow =
      cpuRatios.empty() ? NAN : *std::min_element(cpuRatios.begin(), cpuRatios.end());
  const bool cpuHeld = cpuStats.Count > 0 && cpuStats.Median <= 1.15;
  json += ",\"cpu_ratio\":{\"median\":" + Number(cpuStats.Median) + ",\"min\":" + Number(cpuLow) +
          ",\"max\":" + Number(cpuStats.Max) + ",\"rounds\":" + std::to_string(cpuStats.Count) +
          "}";
  std::fprintf(stderr, "CPU over %zu rounds, quorvale / ideal: median %s, range %s - %s  %s  %s\n",
               cpuStats.Count, Number(cpuStats.Median, 3).c_str(), Number(cpuLow, 3).c_str(),
               Number(cpuStats.Max, 3).c_str(), "<= 1.15 x ideal", cpuHeld ? "held" : "MISSED");
  targets.push_back({"cpu", cpuHeld});
  targets.push_back({"pss", pssHeld});
  targets.push_back({"no_second_missed_or_repeated", secondsHeld});
  targets.push_back({"worst_second", worstHeld});
  targets.push_back({"bytes_per_s", bytesHeld});
  targets.push_back({"peak_rss", rssHeld});

  const Stats pf = Summarise(starts.Program), df = Summarise(starts.Ideal);
  const bool frameHeld = pf.Count > 0 && df.Count > 0 && pf.Median <= df.Median + 0.5;
  json += ",\"first_frame_ms\":{\"quorvale\":{\"median\":" + Number(pf.Median, 2) +
          ",\"max\":" + Number(pf.Max, 2) + ",\"starts\":" + std::to_string(pf.Count) +
          "},\"ideal\":{\"median\":" + Number(df.Median, 2) + ",\"max\":" + Number(df.Max, 2) +
          ",\"starts\":" + std::to_string(df.Count) +
          "},\"difference_ms\":" + Number(pf.Median - df.Median, 2) +
          ",\"ratio\":" + Number(Ratio(pf.Median, df.Median), 3) + "}";
  targets.push_back({"first_frame", frameHeld});
  std::fprintf(stderr, "starts (%zu and %zu)\n", pf.Count, df.Count);
  Row("first complete frame, median ms", pf.Median, df.Median, "<= ideal + 0.5 ms", frameHeld, 2);
  Row("first complete frame, max ms", pf.Max, df.Max, "", true, 2);

  json += ",\"keys_ms\":{";
  bool keysHeld = keys.Error.empty() && !keys.Names.empty();
  std::fprintf(stderr, "keys (%d rounds)%s%s\n", options.KeyRounds,
               keys.Error.empty() ? "" : "  error: ", keys.Error.c_str());
  std::fprintf(stderr, "%-34s %12s %12s %8s\n", "", "quorvale", "replay", "ratio");
  for (std::size_t i = 0; i < keys.Names.size(); ++i) {
    const Stats p = Summarise(keys.Program[i]), r = Summarise(keys.Replay[i]);
    const bool held = p.Count > 0 && r.Count > 0 && p.Median <= r.Median + 0.05;
    keysHeld = keysHeld && held;
    json += std::string(i ? "," : "") + Quoted(keys.Names[i]) +
            ":{\"quorvale\":{\"median\":" + Number(p.Median) + ",\"max\":" + Number(p.Max) +
            ",\"presses\":" + std::to_string(p.Count) +
            "},\"replay\":{\"median\":" + Number(r.Median) + ",\"max\":" + Number(r.Max) +
            ",\"presses\":" + std::to_string(r.Count) +
            "},\"difference_ms\":" + Number(p.Median - r.Median) +
            ",\"ratio\":" + Number(Ratio(p.Median, r.Median)) + "}";
    Row((keys.Names[i] + ", median ms").c_str(), p.Median, r.Median, "<= replay + 0.05 ms", held);
    Row((keys.Names[i] + ", max ms").c_str(), p.Max, r.Max, "", true);
  }
  json += "}";
  targets.push_back({"keys", keysHeld});

  const bool saveHeld = keys.Save.Count > 0 && keys.Save.Median <= 5;
  json += ",\"save_ms\":{\"median\":" + Number(keys.Save.Median) +
          ",\"max\":" + Number(keys.Save.Max) + ",\"saves\":" + std::to_string(keys.Save.Count) +
          "}";
  targets.push_back({"save", saveHeld});
  std::fprintf(stderr, "save, F3 to the renamed file (%zu, /tmp on %s)\n", keys.Save.Count,
               FileSystemOf("/tmp").c_str());
  std::fprintf(stderr, "  %-32s %12s %12s %8s  %-34s %s\n", "median ms",
               Number(keys.Save.Median).c_str(), "", "", "<= 5 ms", saveHeld ? "held" : "MISSED");
  std::fprintf(stderr, "  %-32s %12s\n", "max ms", Number(keys.Save.Max).c_str());

  bool idleHeld = idleError.empty() && !idle.empty();
  std::fprintf(stderr, "idle, %.0f s in each%s%s\n", options.IdleWindow,
               idleError.empty() ? "" : "  error: ", idleError.c_str());
  json += ",\"idle\":{";
  for (std::size_t i = 0; i < idle.size(); ++i) {
    const IdleFigures& f = idle[i];
    const bool held = f.WakeupsPerS == 0;
    idleHeld = idleHeld && held;
    json += std::string(i ? "," : "") + Quoted(f.Name) +
            ":{\"cpu_percent\":" + Number(f.CpuPercent, 4) +
            ",\"wakeups_per_s\":" + Number(f.WakeupsPerS, 2) + "}";
    std::fprintf(stderr, "  %-32s %12s %12s %8s  %-34s %s\n", (f.Name + ", CPU %").c_str(),
                 Number(f.CpuPercent, 4).c_str(), "", "", "", "");
    std::fprintf(stderr, "  %-32s %12s %12s %8s  %-34s %s\n", (f.Name + ", wake-ups/s").c_str(),
                 Number(f.WakeupsPerS, 2).c_str(), "", "", "0", held ? "held" : "MISSED");
  }
  json += "}";
  targets.push_back({"idle_menus", idleHeld});

  bool slowHeld = true;
  json += ",\"slow_link\":[";
  std::fprintf(stderr, "slow link (output held while unread), /T%s\n", options.Time.c_str());
  for (std::size_t i = 0; i < 2; ++i) {
    const SlowLinkFigures& f = slow[i];
    const bool held = f.Error.empty() && f.Samples > 0 && f.WorstBehind <= 1;
    slowHeld = slowHeld && held;
    json += std::string(i ? "," : "") + "{\"bytes_per_s\":" + Number(f.Rate, 0) +
            ",\"first_frame_s\":" + Number(f.FirstFrameS, 2) +
            ",\"first_frame_bytes\":" + std::to_string(f.FirstFrameBytes) +
            ",\"worst_behind_s\":" + std::to_string(f.WorstBehind) +
            ",\"samples\":" + std::to_string(f.Samples) +
            (f.Error.empty() ? "" : ",\"error\":" + Quoted(f.Error)) + "}";
    const std::string name = Number(f.Rate, 0) + " B/s";
    std::fprintf(stderr, "  %-32s %12s\n", (name + ", first frame s").c_str(),
                 Number(f.FirstFrameS, 2).c_str());
    std::fprintf(stderr, "  %-32s %12zu\n", (name + ", first frame bytes").c_str(),
                 f.FirstFrameBytes);
    std::fprintf(stderr, "  %-32s %12d %12s %8s  %-34s %s%s\n", (name + ", worst s behind").c_str(),
                 f.WorstBehind, "", "", "<= 1", held ? "held" : "MISSED",
                 f.Error.empty() ? "" : ("  " + f.Error).c_str());
  }
  json += "]";
  targets.push_back({"slow_link", slowHeld});

  json += ",\"targets\":{";
  for (std::size_t i = 0; i < targets.size(); ++i)
    json += std::string(i ? "," : "") + Quoted(targets[i].Name) + ":" +
            (targets[i].Held ? "true" : "false");
  json += "},\"load_after\":" + Loadavg() + "}";
  std::fprintf(stderr, "load average before %s, after %s\n", loadBefore.c_str(), Loadavg().c_str());
  std::printf("%s\n", json.c_str());
  return 0;
}
