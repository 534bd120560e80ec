#include "terminal/ScreenBeneath.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/Cp437.h"
#include "terminal/GnuScreen.h"

// unistd.h declares it only where _GNU_SOURCE is on.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace quorvale {

namespace {

constexpr uint8_t DefaultAttribute = 0x07;

int NearestPcColour(uint32_t rgb) {
  auto part = [](uint32_t value, int shift) { return static_cast<int>((value >> shift) & 0xFF); };
  int best = 0;
  long bestDistance = -1;
  for (int c = 0; c < 16; ++c) {
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      const long d = part(rgb, shift) - part(VgaPalette[static_cast<std::size_t>(c)], shift);
      distance += d * d;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  return best;
}

// The colours 16..255 of a 256-colour terminal: a 6 x 6 x 6 cube, then 24 greys.
uint32_t Palette256Rgb(int index) {
  if (index >= 232) {
    const auto grey = static_cast<uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  constexpr uint32_t Levels[] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return Levels[i / 36] << 16 | Levels[i / 6 % 6] << 8 | Levels[i % 6];
}

struct Colour {
  enum class Kind { Default, Index, Rgb } Type = Kind::Default;
  int Index = 0;
  uint32_t Rgb = 0;

  int Pc(int fallback) const {
    switch (Type) {
      case Kind::Default: return fallback;
      // The eight hues are numbered alike with red and blue swapped: the table is its own inverse.
      case Kind::Index:
        return Index < 16 ? AnsiColour[static_cast<std::size_t>(Index)]
                          : NearestPcColour(Palette256Rgb(Index));
      case Kind::Rgb: return NearestPcColour(Rgb);
    }
    return fallback;
  }
  bool Basic() const { return Type == Kind::Default || (Type == Kind::Index && Index < 8); }
};

struct Style {
  Colour Fg, Bg;
  bool Bold = false, Dim = false, Blink = false, Reverse = false, Hidden = false;

  uint8_t Attribute() const {
    int fg = Fg.Pc(7), bg = Bg.Pc(0);
    // Bold shows the eight basic colours bright, as on the console and in xterm.
    if (Bold && Fg.Basic()) fg |= 8;
    if (Dim) fg = fg >= 8 ? fg & 7 : fg == 7 ? 8 : fg;
    if (Reverse) std::swap(fg, bg);
    bg &= 7;  // the PC's bit for a bright background is the blink bit
    if (Hidden) fg = bg;
    return static_cast<uint8_t>(fg | bg << 4 | (Blink ? 0x80 : 0));
  }
};

// A decimal parameter; -1 when it is none.
int Number(std::string_view text) {
  if (text.empty()) return 0;
  int n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return -1;
    n = std::min(n * 10 + (ch - '0'), 100000);
  }
  return n;
}

std::vector<int> Split(std::string_view text, char separator) {
  std::vector<int> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.push_back(Number(text.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// An extended colour from its parameters after 38 or 48: 5;n or 2;r;g;b (with a colour space
// before r in the colon form). How many parameters it took, or 0 when it is none.
std::size_t ExtendedColour(const std::vector<int>& p, std::size_t from, bool colonForm,
                           Colour& colour) {
  if (from >= p.size()) return 0;
  if (p[from] == 5 && from + 1 < p.size()) {
    if (p[from + 1] >= 0 && p[from + 1] < 256) colour = {Colour::Kind::Index, p[from + 1], 0};
    return 2;
  }
  if (p[from] == 2) {
    std::size_t r = from + 1;
    if (colonForm && p.size() - from >= 5) ++r;  // 2:space:r:g:b
    if (r + 2 >= p.size()) return 0;
    auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    colour = {Colour::Kind::Rgb, 0, byte(p[r]) << 16 | byte(p[r + 1]) << 8 | byte(p[r + 2])};
    return r + 3 - from;
  }
  return 0;
}

void ApplySgr(std::string_view params, Style& style) {
  std::vector<std::string_view> items;
  for (;;) {
    std::size_t at = params.find(';');
    items.push_back(params.substr(0, at));
    if (at == std::string_view::npos) break;
    params.remove_prefix(at + 1);
  }
  std::vector<int> p;
  for (std::string_view item : items) {
    if (item.find(':') != std::string_view::npos) {
      // The colon form holds a whole colour (or an underline style) in one parameter.
      std::vector<int> sub = Split(item, ':');
      if (sub[0] == 38) ExtendedColour(sub, 1, true, style.Fg);
      if (sub[0] == 48) ExtendedColour(sub, 1, true, style.Bg);
      p.push_back(-1);
    } else {
      p.push_back(Number(item));
    }
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      style = Style{};
    } else if (v == 1) {
      style.Bold = true;
    } else if (v == 2) {
      style.Dim = true;
    } else if (v == 5 || v == 6) {
      style.Blink = true;
    } else if (v == 7) {
      style.Reverse = true;
    } else if (v == 8) {
      style.Hidden = true;
    } else if (v == 22) {
      style.Bold = style.Dim = false;
    } else if (v == 25) {
      style.Blink = false;
    } else if (v == 27) {
      style.Reverse = false;
    } else if (v == 28) {
      style.Hidden = false;
    } else if (v >= 30 && v <= 37) {
      style.Fg = {Colour::Kind::Index, v - 30, 0};
    } else if (v == 39) {
      style.Fg = {};
    } else if (v >= 40 && v <= 47) {
      style.Bg = {Colour::Kind::Index, v - 40, 0};
    } else if (v == 49) {
      style.Bg = {};
    } else if (v >= 90 && v <= 97) {
      style.Fg = {Colour::Kind::Index, v - 90 + 8, 0};
    } else if (v >= 100 && v <= 107) {
      style.Bg = {Colour::Kind::Index, v - 100 + 8, 0};
    } else if (v == 38 || v == 48 || v == 58) {
      Colour colour;
      const std::size_t used = ExtendedColour(p, i + 1, false, colour);
      if (used == 0) return;  // the rest cannot be told apart from its arguments
      if (v == 38) style.Fg = colour;
      if (v == 48) style.Bg = colour;
      i += used;
    }
  }
}

bool Combining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;
}

// Characters that take two cells: the wide scripts, full-width forms and pictographs.
bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The letters of the code page written as a base letter and a combining mark.
struct Composed {
  char32_t Letter, Base, Mark;
};
constexpr Composed Compositions[] = {
    {0xC7, 'C', 0x327}, {0xFC, 'u', 0x308}, {0xE9, 'e', 0x301}, {0xE2, 'a', 0x302},
    {0xE4, 'a', 0x308}, {0xE0, 'a', 0x300}, {0xE5, 'a', 0x30A}, {0xE7, 'c', 0x327},
    {0xEA, 'e', 0x302}, {0xEB, 'e', 0x308}, {0xE8, 'e', 0x300}, {0xEF, 'i', 0x308},
    {0xEE, 'i', 0x302}, {0xEC, 'i', 0x300}, {0xC4, 'A', 0x308}, {0xC5, 'A', 0x30A},
    {0xC9, 'E', 0x301}, {0xF4, 'o', 0x302}, {0xF6, 'o', 0x308}, {0xF2, 'o', 0x300},
    {0xFB, 'u', 0x302}, {0xF9, 'u', 0x300}, {0xFF, 'y', 0x308}, {0xD6, 'O', 0x308},
    {0xDC, 'U', 0x308}, {0xE1, 'a', 0x301}, {0xED, 'i', 0x301}, {0xF3, 'o', 0x301},
    {0xFA, 'u', 0x301}, {0xF1, 'n', 0x303}, {0xD1, 'N', 0x303},
};

// Look-alikes: a code point (or the first of a range) and the byte that stands for it.
struct LookAlike {
  char32_t First, Last;
  uint8_t Byte;
};
constexpr LookAlike LookAlikes[] = {
    {0x00C0, 0x00C3, 'A'},
    {0x00C8, 0x00C8, 'E'},
    {0x00CA, 0x00CB, 'E'},
    {0x00CC, 0x00CF, 'I'},
    {0x00D0, 0x00D0, 'D'},
    {0x00D2, 0x00D5, 'O'},
    {0x00D7, 0x00D7, 'x'},
    {0x00D8, 0x00D8, 'O'},
    {0x00D9, 0x00DB, 'U'},
    {0x00DD, 0x00DD, 'Y'},
    {0x00E3, 0x00E3, 'a'},
    {0x00F0, 0x00F0, 'd'},
    {0x00F5, 0x00F5, 'o'},
    {0x00F8, 0x00F8, 'o'},
    {0x00FD, 0x00FD, 'y'},
    {0x00A6, 0x00A6, '|'},
    {0x00A9, 0x00A9, 'c'},
    {0x00AE, 0x00AE, 'R'},
    {0x00AD, 0x00AD, '-'},
    {0x00B4, 0x00B4, '\''},
    {0x00B8, 0x00B8, ','},
    {0x00B9, 0x00B9, '1'},
    {0x00B3, 0x00B3, '3'},
    {0x00BE, 0x00BE, '?'},
    {0x2010, 0x2015, '-'},
    {0x2018, 0x201B, '\''},
    {0x201C, 0x201F, '"'},
    {0x2032, 0x2032, '\''},
    {0x2033, 0x2033, '"'},
    {0x2039, 0x2039, '<'},
    {0x203A, 0x203A, '>'},
    {0x2044, 0x2044, '/'},
    {0x2212, 0x2212, '-'},
    {0x2215, 0x2215, '/'},
    {0x2713, 0x2714, 0xFB},
    // Lines: heavy, dashed and mixed as the light ones; rounded corners as square ones.
    {0x2501, 0x2501, 0xC4},
    {0x2503, 0x2503, 0xB3},
    {0x2504, 0x2505, 0xC4},
    {0x2506, 0x2507, 0xB3},
    {0x2508, 0x2509, 0xC4},
    {0x250A, 0x250B, 0xB3},
    {0x250D, 0x250F, 0xDA},
    {0x2511, 0x2513, 0xBF},
    {0x2515, 0x2517, 0xC0},
    {0x2519, 0x251B, 0xD9},
    {0x251D, 0x2523, 0xC3},
    {0x2525, 0x252B, 0xB4},
    {0x252D, 0x2533, 0xC2},
    {0x2535, 0x253B, 0xC1},
    {0x253D, 0x254B, 0xC5},
    {0x254C, 0x254D, 0xC4},
    {0x254E, 0x254F, 0xB3},
    {0x256D, 0x256D, 0xDA},
    {0x256E, 0x256E, 0xBF},
    {0x256F, 0x256F, 0xD9},
    {0x2570, 0x2570, 0xC0},
    {0x2574, 0x2574, 0xC4},
    {0x2575, 0x2575, 0xB3},
    {0x2576, 0x2576, 0xC4},
    {0x2577, 0x2577, 0xB3},
    {0x2578, 0x2578, 0xC4},
    {0x2579, 0x2579, 0xB3},
    {0x257A, 0x257A, 0xC4},
    {0x257B, 0x257B, 0xB3},
    {0x257C, 0x257C, 0xC4},
    {0x257D, 0x257D, 0xB3},
    {0x257E, 0x257E, 0xC4},
    {0x257F, 0x257F, 0xB3},
};

class Cells {
 public:
  explicit Cells(BeneathScreen& screen) : Screen(screen) {}
  void Put(int column, int row, uint8_t glyph, uint8_t attr) {
    if (column < 0 || column >= ScreenWidth || row < 0 || row >= ScreenHeight) return;
    const std::size_t at =
        (static_cast<std::size_t>(row) * ScreenWidth + static_cast<std::size_t>(column)) * 2;
    Screen.Cells[at] = glyph;
    Screen.Cells[at + 1] = attr;
  }

 private:
  BeneathScreen& Screen;
};

void PlaceCursor(BeneathScreen& screen, int column, int row) {
  screen.CursorColumn = static_cast<uint8_t>(std::clamp(column, 0, ScreenWidth - 1));
  screen.CursorRow = static_cast<uint8_t>(std::clamp(row, 0, ScreenHeight - 1));
}

// --- Running a tool ---------------------------------------------------------------------------

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SleepMs(int ms) {
  timespec wait{0, static_cast<long>(ms) * 1'000'000L};
  nanosleep(&wait, nullptr);
}

// The first executable file of that name in the directories of path (an empty entry is the
// current directory, as for the shell); empty when there is none.
std::string FindOnPath(std::string_view name, std::string_view path) {
  for (;;) {
    const std::size_t at = path.find(':');
    const std::string_view dir = path.substr(0, at);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (at == std::string_view::npos) return {};
    path.remove_prefix(at + 1);
  }
}

// Ends the tool and everything it started (its own process group), and reaps it.
void EndTool(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Runs program with args (no shell), standard input from /dev/null, standard error discarded,
// until deadlineMs. Its standard output when it ended by itself with status 0 within the time
// and printed no more than the limit; nothing otherwise.
std::optional<std::string> RunTool(const std::string& program, const std::vector<std::string>& args,
                                   char* const* environment, int64_t deadlineMs) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_init(&attr);
  // Its own process group, so that whatever it starts ends with it; the signals as a fresh
  // process has them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig = 1; sig < 32; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                                  environment ? environment : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }

  std::string output;
  bool ok = true;
  for (;;) {
    const int64_t left = deadlineMs - NowMs();
    if (left <= 0) {
      ok = false;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ok = false;
      break;
    }
    char buffer[16384];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
    if (output.size() > BeneathOutputLimit) {
      ok = false;
      break;
    }
  }
  close(out[0]);
  if (!ok) {
    EndTool(pid);
    return std::nullopt;
  }
  // The output is complete; the tool still has until the deadline to end.
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (NowMs() >= deadlineMs) {
      EndTool(pid);
      return std::nullopt;
    }
    SleepMs(1);
  }
  kill(-pid, SIGKILL);  // anything it left behind in its group
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// A whole file of at most the limit, read without waiting; nothing when it cannot be read.
std::optional<std::string> ReadDevice(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > BeneathOutputLimit) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// --- The readers ------------------------------------------------------------------------------

// What a reader found: whether the program runs there, and if so the screen, when it could be
// read.
struct Finding {
  bool Here = false;
  std::optional<BeneathScreen> Screen;
};

bool ReadInt(std::string_view& text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 0 || i > 6) return false;
  value = Number(text.substr(0, i));
  text.remove_prefix(i);
  return true;
}

bool Expect(std::string_view& text, char ch) {
  if (text.empty() || text[0] != ch) return false;
  text.remove_prefix(1);
  return true;
}

Finding FromTmux(const BeneathSources& sources, int64_t deadlineMs) {
  const std::string tmux = FindOnPath("tmux", sources.Path);
  if (tmux.empty()) return {true, std::nullopt};
  // One client for both: the pane's cursor and terminal on the first line, then its cells.
  std::optional<std::string> output =
      RunTool(tmux,
              {"tmux", "display-message", "-p", "-t", sources.TmuxPane,
               "#{cursor_x} #{cursor_y} #{pane_tty}", ";", "capture-pane", "-p", "-e", "-N", "-t",
               sources.TmuxPane},
              sources.Environment, deadlineMs);
  if (!output) return {true, std::nullopt};
  std::string_view text = *output;
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos) return {true, std::nullopt};
  std::string_view first = text.substr(0, lineEnd);
  int column = 0, row = 0;
  if (!ReadInt(first, column) || !Expect(first, ' ') || !ReadInt(first, row) ||
      !Expect(first, ' ') || first.empty())
    return {true, std::nullopt};
  // Another terminal's pane: the program runs in something inside it (screen, say).
  if (first != sources.Tty) return {};
  return {true, FromTmuxCapture(text.substr(lineEnd + 1), column, row)};
}

Finding FromScreen(const BeneathSources& sources, int64_t deadlineMs) {
  const std::string screen = FindOnPath("screen", sources.Path);
  if (screen.empty()) return {true, std::nullopt};
  // The window the program runs in. (Screen is asked no question, -Q: it shows every answer on
  // the user's display as well, and holds the window's output back meanwhile.)
  std::vector<std::string> hardcopy = {"screen", "-S", sources.Sty};
  if (!sources.Window.empty()) hardcopy.insert(hardcopy.end(), {"-p", sources.Window});

  // The hardcopy goes into a directory of our own; the session writes it when it gets to it,
  // a line for each row.
  std::string dirPath = sources.TempDir + "/quorvale-XXXXXX";
  if (!mkdtemp(dirPath.data())) return {true, std::nullopt};
  const std::string file = dirPath + "/hardcopy";
  hardcopy.insert(hardcopy.end(), {"-X", "hardcopy", file});
  const auto rows = static_cast<std::ptrdiff_t>(std::max(sources.Rows, 1));
  std::optional<std::string> copy;
  if (RunTool(screen, hardcopy, sources.Environment, deadlineMs)) {
    for (;;) {
      copy = ReadDevice(file);
      if (copy && std::count(copy->begin(), copy->end(), '\n') >= rows) break;
      copy.reset();
      if (NowMs() >= deadlineMs) break;
      SleepMs(2);
    }
  }
  unlink(file.c_str());
  rmdir(dirPath.c_str());
  if (!copy) return {true, std::nullopt};
  return {true, FromHardcopy(*copy)};
}

// The console's number when the terminal is one of the Linux consoles (/dev/tty1 .. /dev/tty63).
int ConsoleNumber(std::string_view tty) {
  constexpr std::string_view Prefix = "/dev/tty";
  if (tty.substr(0, Prefix.size()) != Prefix) return 0;
  tty.remove_prefix(Prefix.size());
  if (tty.empty() || tty.size() > 2 || tty[0] == '0') return 0;
  const int n = Number(tty);
  return n >= 1 && n <= 63 ? n : 0;
}

Finding FromConsole(const BeneathSources& sources, int console) {
  const std::string number = std::to_string(console);
  std::optional<std::string> vcsa = ReadDevice(sources.Devices + "/vcsa" + number);
  if (!vcsa) return {true, std::nullopt};
  std::optional<std::string> vcsu = ReadDevice(sources.Devices + "/vcsu" + number);
  return {true, FromVcsa(*vcsa, vcsu ? *vcsu : std::string())};
}

}  // namespace

BeneathScreen::BeneathScreen() {
  for (std::size_t i = 0; i < Cells.size(); i += 2) {
    Cells[i] = ' ';
    Cells[i + 1] = DefaultAttribute;
  }
}

uint8_t Cp437LookAlike(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return '?';
  return Cp437FromUnicode(c, [](char32_t other) -> uint8_t {
    for (const LookAlike& l : LookAlikes)
      if (other >= l.First && other <= l.Last) return l.Byte;
    if (other >= 0xFF01 && other <= 0xFF5E)
      return static_cast<uint8_t>(other - 0xFEE0);  // full-width ASCII
    return '?';
  });
}

BeneathScreen FromTmuxCapture(std::string_view capture, int cursorColumn, int cursorRow) {
  BeneathScreen screen;
  Cells cells(screen);
  Style style;
  int row = 0, column = 0;
  int lastColumn = -1;  // the cell of the last character on this row, for a combining mark
  char32_t lastChar = 0;
  uint8_t lastAttr = DefaultAttribute;
  std::size_t i = 0;
  while (i < capture.size() && row < ScreenHeight) {
    const char ch = capture[i];
    if (ch == '\n') {
      ++row;
      column = 0;
      lastColumn = -1;
      ++i;
    } else if (ch == '\r') {
      ++i;
    } else if (ch == '\x1b') {
      ++i;
      if (i < capture.size() && capture[i] == '[') {
        const std::size_t start = ++i;
        while (i < capture.size() && !(capture[i] >= 0x40 && capture[i] <= 0x7E)) ++i;
        if (i < capture.size() && capture[i] == 'm')
          ApplySgr(capture.substr(start, i - start), style);
        ++i;
      } else if (i < capture.size() && capture[i] == ']') {
        // A string (a hyperlink, say) up to BEL or ST.
        while (i < capture.size() && capture[i] != '\a' &&
               !(capture[i] == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '\\'))
          ++i;
        i += i < capture.size() && capture[i] == '\a' ? std::size_t{1} : std::size_t{2};
      } else {
        ++i;
      }
    } else {
      const char32_t c = DecodeUtf8(capture, i);
      if (Combining(c)) {
        if (lastColumn >= 0)
          for (const Composed& k : Compositions)
            if (k.Base == lastChar && k.Mark == c) {
              cells.Put(lastColumn, row, Cp437LookAlike(k.Letter), lastAttr);
              lastChar = k.Letter;
            }
        continue;
      }
      const uint8_t attr = style.Attribute();
      cells.Put(column, row, Cp437LookAlike(c), attr);
      lastColumn = column;
      lastChar = c;
      lastAttr = attr;
      ++column;
      if (Wide(c)) cells.Put(column++, row, ' ', attr);
    }
  }
  PlaceCursor(screen, cursorColumn, cursorRow);
  return screen;
}

BeneathScreen FromHardcopy(std::string_view text) {
  BeneathScreen screen;
  Cells cells(screen);
  int row = 0, column = 0, cursorRow = 0;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\n') {
      ++row;
      column = 0;
    } else if (b != '\r') {
      // A byte is the low byte of its character: Latin-1 is exact, C1 bytes stand for others.
      const uint8_t glyph = b == 0 ? ' ' : Cp437LookAlike(b);
      cells.Put(column++, row, glyph, DefaultAttribute);
      if (glyph != ' ') cursorRow = row + 1;
    }
  }
  PlaceCursor(screen, 0, cursorRow);
  return screen;
}

std::optional<BeneathScreen> FromVcsa(std::string_view vcsa, std::string_view vcsu) {
  if (vcsa.size() < 4) return std::nullopt;
  const std::size_t rows = static_cast<unsigned char>(vcsa[0]);
  const std::size_t columns = static_cast<unsigned char>(vcsa[1]);
  const std::size_t cellCount = rows * columns;
  if (cellCount == 0 || vcsa.size() != 4 + 2 * cellCount) return std::nullopt;
  if (!vcsu.empty() && vcsu.size() != 4 * cellCount) return std::nullopt;
  BeneathScreen screen;
  Cells cells(screen);
  for (std::size_t y = 0; y < rows; ++y)
    for (std::size_t x = 0; x < columns; ++x) {
      const std::size_t at = y * columns + x;
      auto glyph = static_cast<uint8_t>(vcsa[4 + 2 * at]);
      if (!vcsu.empty()) {
        char32_t c = 0;
        std::memcpy(&c, vcsu.data() + 4 * at, 4);
        glyph = c == 0 ? ' ' : Cp437LookAlike(c);
      }
      cells.Put(static_cast<int>(x), static_cast<int>(y), glyph,
                static_cast<uint8_t>(vcsa[5 + 2 * at]));
    }
  PlaceCursor(screen, static_cast<unsigned char>(vcsa[2]), static_cast<unsigned char>(vcsa[3]));
  return screen;
}

std::optional<BeneathScreen> ReadScreenBeneath(const BeneathSources& sources, int budgetMs) {
  if (sources.Tty.empty()) return std::nullopt;
  const int64_t deadlineMs = NowMs() + budgetMs;
  // Innermost first: a tmux pane that is this terminal, then screen, then the console.
  if (!sources.Tmux.empty() && !sources.TmuxPane.empty()) {
    Finding found = FromTmux(sources, deadlineMs);
    if (found.Here) return found.Screen;
  }
  if (!sources.Sty.empty()) return FromScreen(sources, deadlineMs).Screen;
  if (const int console = ConsoleNumber(sources.Tty); console > 0)
    return FromConsole(sources, console).Screen;
  return std::nullopt;
}

BeneathSources ThisTerminal() {
  auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
  };
  BeneathSources sources;
  sources.Tmux = env("TMUX");
  sources.TmuxPane = env("TMUX_PANE");
  // A $STY that is not the innermost terminal's (tmux started inside screen, a terminal started
  // from screen) names a window that shows something else.
  if (InsideGnuScreen()) sources.Sty = env("STY");
  sources.Window = env("WINDOW");
  sources.Path = env("PATH");
  // Screen writes the hardcopy from its own folder: a relative folder would be another one.
  if (std::string tmp = env("TMPDIR"); tmp.starts_with('/')) sources.TempDir = tmp;
  char name[256];
  if (isatty(STDIN_FILENO) && ttyname_r(STDIN_FILENO, name, sizeof name) == 0) sources.Tty = name;
  winsize size{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) sources.Rows = size.ws_row;
  return sources;
}

}  // namespace quorvale
