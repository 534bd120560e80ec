// Runs the built program in a pseudo-terminal of 80 x 25 and prints what it costs, as one JSON
// line: CPU time (the scheduler's nanosecond accounting), wake-ups, bytes sent to the terminal
// at steady state, the delay from each turn of the second to the first output after it, the
// time to the first complete frame, peak resident memory, and whether any second shown was
// missed or shown twice. Two runs: the system time, and a /T time started at a hundredth of
// .37 (its seconds turn at that hundredth, not at the wall clock's). It judges nothing.
//
//   quorvale_bench <program> [--window S] [--warmup S] [--time hh:mm:ss]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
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
// (CUP, CUU, CUD, CUF, CUB, CHA, VPA, CR, LF, BS), erasing; every other sequence is skipped.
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
      case State::Charset:
        Mode = State::Text;
        return;
      case State::String:
        if (b == 0x07) Mode = State::Text;
        if (b == 0x1B) Mode = State::StringEscape;
        return;
      case State::StringEscape:
        Mode = b == '\\' ? State::Text : State::String;
        return;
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
    auto arg = [&](std::size_t i, int fallback) { return i < n.size() && n[i] > 0 ? n[i] : fallback; };
    auto clampRow = [](int r) { return std::clamp(r, 0, Rows - 1); };
    auto clampColumn = [](int c) { return std::clamp(c, 0, Columns - 1); };
    switch (final) {
      case 'H': case 'f': Row = clampRow(arg(0, 1) - 1); Column = clampColumn(arg(1, 1) - 1); break;
      case 'A': Row = clampRow(Row - arg(0, 1)); break;
      case 'B': Row = clampRow(Row + arg(0, 1)); break;
      case 'C': Column = clampColumn(Column + arg(0, 1)); break;
      case 'D': Column = clampColumn(Column - arg(0, 1)); break;
      case 'G': Column = clampColumn(arg(0, 1) - 1); break;
      case 'd': Row = clampRow(arg(0, 1) - 1); break;
      case 'J':
        if (arg(0, 0) == 2 || arg(0, 0) == 3) Clear();
        break;
      default: break;
    }
  }

  std::array<std::array<char32_t, Columns>, Rows> Cells{};
  State Mode = State::Text;
  std::string Params;
  char32_t Code = 0;
  int Pending = 0;
  int Row = 0, Column = 0;
};

// Where the shipped nine-clock board shows its times (column, row, from 1).
constexpr std::array<std::array<int, 2>, 9> TimePositions = {{{10, 5}, {36, 5}, {62, 5},
                                                               {10, 12}, {36, 12}, {62, 12},
                                                               {10, 19}, {36, 19}, {62, 19}}};

// hh:mm:ss as seconds of the day, or nothing.
std::optional<int> ShownSeconds(const std::u32string& t) {
  if (t.size() != 8 || t[2] != U':' || t[5] != U':') return std::nullopt;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[static_cast<std::size_t>(i)] < U'0' || t[static_cast<std::size_t>(i)] > U'9') return std::nullopt;
  auto two = [&](int i) { return static_cast<int>((t[static_cast<std::size_t>(i)] - U'0') * 10 + (t[static_cast<std::size_t>(i) + 1] - U'0')); };
  return two(0) * 3600 + two(3) * 60 + two(6);
}

bool CompleteFrame(const Screen& screen) {
  if (screen.At(1, 1) != U'╔' || screen.At(79, 22) != U'╝' || screen.At(1, 22) != U'╚') return false;
  for (const auto& p : TimePositions)
    if (!ShownSeconds(screen.Text(p[0], p[1], 8))) return false;
  return true;
}

struct ProcessSample {
  unsigned long long CpuNs = 0, Timeslices = 0, Switches = 0, PeakRssKb = 0;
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
  double Real;       // CLOCK_REALTIME when it was read
  std::size_t Size;
};

struct Options {
  std::string Program;
  double Window = 20;
  double Warmup = 6;  // past the 5 s of the key hints: the window is the steady state
  std::string Time = "12:00:00";
};

// One run of the program with the given arguments; startHundredth >= 0 waits for that hundredth
// of the wall clock before starting it.
std::string Run(const Options& options, const std::vector<std::string>& args, int startHundredth) {
  char dirTemplate[] = "/tmp/quorvale-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return "{\"error\":\"mkdtemp\"}";
  const fs::path dir = dirTemplate;
  const fs::path copy = dir / "quorvale";
  std::error_code ec;
  fs::copy_file(options.Program, copy, ec);
  if (ec) {
    fs::remove_all(dir, ec);
    return "{\"error\":" + Quoted("cannot copy " + options.Program) + "}";
  }
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add, ec);

  if (startHundredth >= 0) {
    const double target = startHundredth / 100.0;
    for (;;) {
      const double now = Realtime();
      const double frac = now - std::floor(now);
      if (frac >= target && frac < target + 0.002) break;
      double wait = target - frac;
      if (wait < 0) wait += 1;
      if (wait > 0.003) usleep(static_cast<useconds_t>((wait - 0.002) * 1e6));
    }
  }

  winsize size{};
  size.ws_row = Rows;
  size.ws_col = Columns;
  int master = -1;
  const double startReal = Realtime();
  const double startMono = Monotonic();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    fs::remove_all(dir, ec);
    return "{\"error\":\"forkpty\"}";
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> argv;
    std::string path = copy.string();
    argv.push_back(path.data());
    std::vector<std::string> owned(args);
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  Screen screen;
  std::vector<Chunk> chunks;
  struct Change {
    double Real;
    int Seconds;
  };
  std::vector<Change> changes;  // clock 1's time, whenever it changes
  std::optional<int> shown;
  double firstFrameMono = NAN, firstFrameReal = NAN;
  double windowStart = NAN, windowEnd = NAN;  // CLOCK_REALTIME
  ProcessSample atStart, atEnd;
  std::size_t bytesInWindow = 0;
  bool exited = false;
  int status = 0;
  char buffer[65536];

  auto readAvailable = [&] {
    for (;;) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return n == 0 || (errno != EAGAIN && errno != EINTR);
      const double real = Realtime();
      const double mono = Monotonic();
      chunks.push_back({real, static_cast<std::size_t>(n)});
      if (std::isfinite(windowStart) && real >= windowStart && !std::isfinite(windowEnd))
        bytesInWindow += static_cast<std::size_t>(n);
      screen.Feed(buffer, static_cast<std::size_t>(n));
      if (!std::isfinite(firstFrameMono) && CompleteFrame(screen)) firstFrameMono = mono, firstFrameReal = real;
      if (std::optional<int> now = ShownSeconds(screen.Text(TimePositions[0][0], TimePositions[0][1], 8));
          now && now != shown) {
        shown = now;
        changes.push_back({real, *now});
      }
    }
  };

  const double giveUp = startMono + 10;  // no frame within 10 s: the program does not run
  for (;;) {
    const double mono = Monotonic();
    if (!std::isfinite(firstFrameMono) && mono > giveUp) break;
    if (std::isfinite(firstFrameMono) && !std::isfinite(windowStart) && mono >= firstFrameMono + options.Warmup) {
      windowStart = Realtime();
      atStart = Sample(pid);
    }
    if (std::isfinite(windowStart) && Realtime() >= windowStart + options.Window) {
      windowEnd = Realtime();
      atEnd = Sample(pid);
      break;
    }
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 50);
    if (readAvailable()) {
      exited = true;
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      break;
    }
  }

  // Enter ends the display; wait for the end, reading whatever the program sends meanwhile.
  int exitCode = -1;
  if (!exited || waitpid(pid, &status, WNOHANG) == 0) {
    if (write(master, "\r", 1) != 1) kill(pid, SIGTERM);
    const double until = Monotonic() + 3;
    while (Monotonic() < until) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 20);
      readAvailable();
      if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) exitCode = 128 + WTERMSIG(status);
  close(master);
  fs::remove_all(dir, ec);

  std::string json = "{\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) json += (i ? "," : "") + Quoted(args[i]);
  json += "],\"exit_code\":" + std::to_string(exitCode);
  if (!std::isfinite(firstFrameMono)) return json + ",\"error\":\"no complete frame within 10 s\"}";
  json += ",\"first_frame_ms\":" + Number((firstFrameMono - startMono) * 1000, 2);
  if (!std::isfinite(windowEnd) || !atStart.Ok || !atEnd.Ok)
    return json + ",\"error\":\"the program ended before the measuring window closed\"}";

  const double window = windowEnd - windowStart;
  json += ",\"window_s\":" + Number(window, 2);
  json += ",\"cpu_percent\":" + Number(static_cast<double>(atEnd.CpuNs - atStart.CpuNs) / (window * 1e9) * 100, 4);
  json += ",\"wakeups_per_s\":" + Number(static_cast<double>(atEnd.Switches - atStart.Switches) / window, 1);
  json += ",\"timeslices_per_s\":" + Number(static_cast<double>(atEnd.Timeslices - atStart.Timeslices) / window, 1);
  json += ",\"bytes_per_s\":" + Number(static_cast<double>(bytesInWindow) / window, 1);

  // The moment within each second at which the shown seconds turn: 0 for the system time; for
  // /T the hundredth at which the program read the clock at start, found as the hundredth just
  // below the earliest turn observed (the program reads hundredths, so it turns on one).
  double phase = 0;
  if (startHundredth >= 0) {
    double earliest = 1;
    for (const Change& c : changes)
      if (c.Real >= windowStart && c.Real < windowEnd) earliest = std::min(earliest, c.Real - std::floor(c.Real));
    phase = std::floor(earliest * 100) / 100;
    json += ",\"start_fraction_s\":" + Number(startReal - std::floor(startReal), 3);
    json += ",\"turn_phase_s\":" + Number(phase, 2);
  }

  std::vector<double> delays;
  for (double boundary = std::floor(windowStart - phase) + 1 + phase; boundary < windowEnd; boundary += 1) {
    auto it = std::lower_bound(chunks.begin(), chunks.end(), boundary,
                               [](const Chunk& c, double t) { return c.Real < t; });
    if (it != chunks.end() && it->Real < boundary + 1) delays.push_back((it->Real - boundary) * 1000);
  }
  const Stats d = Summarise(delays);
  json += ",\"second_delay_ms\":{\"median\":" + Number(d.Median, 2) + ",\"p99\":" + Number(d.P99, 2) +
          ",\"max\":" + Number(d.Max, 2) + ",\"seconds\":" + std::to_string(d.Count) + "}";

  // Every change of clock 1 in the window must be one second on; one change per second.
  int missed = 0, repeated = 0, turns = 0;
  for (std::size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].Real < windowStart || changes[i].Real >= windowEnd) continue;
    ++turns;
    int step = (changes[i].Seconds - changes[i - 1].Seconds + 86400) % 86400;
    if (step == 0 || step > 43200) ++repeated;
    else if (step > 1) missed += step - 1;
  }
  json += ",\"seconds_turned\":" + std::to_string(turns) + ",\"seconds_missed\":" + std::to_string(missed) +
          ",\"seconds_repeated\":" + std::to_string(repeated);
  json += ",\"peak_rss_kb\":" + std::to_string(atEnd.PeakRssKb) + "}";
  return json;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--window" && i + 1 < argc) options.Window = std::atof(argv[++i]);
    else if (a == "--warmup" && i + 1 < argc) options.Warmup = std::atof(argv[++i]);
    else if (a == "--time" && i + 1 < argc) options.Time = argv[++i];
    else if (options.Program.empty()) options.Program = a;
    else {
      std::fprintf(stderr, "usage: %s <program> [--window S] [--warmup S] [--time hh:mm:ss]\n", argv[0]);
      return 2;
    }
  }
  if (options.Program.empty()) {
    std::fprintf(stderr, "usage: %s <program> [--window S] [--warmup S] [--time hh:mm:ss]\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string plain = Run(options, {}, -1);
  const std::string shifted = Run(options, {"/T" + options.Time}, 37);
  std::printf("{\"program\":%s,\"terminal\":\"80x25 xterm-256color\",\"runs\":[%s,%s]}\n",
              Quoted(options.Program).c_str(), plain.c_str(), shifted.c_str());
  return 0;
}
