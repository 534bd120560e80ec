#include "Tmux.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvale::e2e {

namespace {

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Applies one SGR parameter list to the current cell style.
void ApplySgr(const std::string& params, Cell& style) {
  std::vector<int> p;
  std::stringstream ss(params);
  std::string item;
  while (std::getline(ss, item, ';')) p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      style = Cell{};
    } else if (v == 1) {
      style.Bold = true;
    } else if (v == 4) {
      style.Underline = true;
    } else if (v == 5) {
      style.Blink = true;
    } else if (v == 7) {
      style.Reverse = true;
    } else if (v == 22) {
      style.Bold = false;
    } else if (v == 24) {
      style.Underline = false;
    } else if (v == 25) {
      style.Blink = false;
    } else if (v == 27) {
      style.Reverse = false;
    } else if (v >= 30 && v <= 37) {
      style.Fg = v - 30;
    } else if (v == 39) {
      style.Fg = -1;
    } else if (v >= 40 && v <= 47) {
      style.Bg = v - 40;
    } else if (v == 49) {
      style.Bg = -1;
    } else if (v >= 90 && v <= 97) {
      style.Fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      style.Bg = v - 100 + 8;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? style.Fg : style.Bg) = p[i + 2];
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      i += 4;
    }
  }
}

}  // namespace

int AnsiIndex(int pcColour) {
  static constexpr int Ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return Ansi[pcColour & 15];
}

std::string Screen::Text(int x, int y, int count) const {
  std::string s;
  for (int i = 0; i < count && x + i <= 80; ++i) s += At(x + i, y).Glyph;
  return s;
}

bool Screen::Contains(const std::string& utf8) const {
  for (int y = 1; y <= static_cast<int>(Rows.size()); ++y)
    if (Row(y).find(utf8) != std::string::npos) return true;
  return false;
}

std::string Screen::Dump() const {
  std::string s;
  for (int y = 1; y <= static_cast<int>(Rows.size()); ++y) s += Row(y) + "\n";
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("popen failed");
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string BuiltProgram() {
  const char* p = std::getenv("QUORVALE");
  return p && *p ? p : QUORVALE_PROGRAM;
}

std::string DefaultTerm() {
  const char* term = std::getenv("QUORVALE_E2E_TERM");
  return term && *term ? term : "tmux-256color";
}

bool Tmux::ShowsForeground(const Cell& cell, int pcColour) const {
  if (Term != "screen") return cell.Fg == AnsiIndex(pcColour);
  return cell.Fg == AnsiIndex(pcColour & 7) && cell.Bold == (pcColour >= 8);
}

Tmux::Tmux(std::string term) : Term(std::move(term)) {
  char tmpl[] = "/tmp/quorvale-e2e-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  Dir = tmpl;
  // The server's socket lives in the directory and goes with it.
  Socket = Dir + "/tmux-" + std::to_string(++Servers);
  Program = Dir + "/quorvale";
  std::ofstream conf(Dir + "/tmux.conf");
  conf << "set -g default-terminal " << Term << "\n"
       << "set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n"
       << "set -g history-limit 0\n";
}

Tmux::~Tmux() {
  try {
    Run("kill-server 2>/dev/null");
    Shell("rm -rf " + Quote(Dir));
  } catch (...) {  // a case that ends with the machine out of processes: nothing to clean up with
  }
}

std::string Tmux::Run(const std::string& tmuxArgs) {
  return Shell("tmux -S " + Quote(Socket) + " -f " + Quote(Dir + "/tmux.conf") + " " + tmuxArgs);
}

void Tmux::Start(const std::vector<std::string>& args, const std::string& before) {
  Shell("cp " + Quote(BuiltProgram()) + " " + Quote(Program));
  StartProgram(Program, args, before);
}

void Tmux::StartProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& before) {
  if (Started) {
    // A new server on a socket of its own: a client can reach the old one while it shuts down.
    Run("kill-server 2>/dev/null");
    Socket = Dir + "/tmux-" + std::to_string(++Servers);
  }
  SentFrom = -1;
  SentBytes = 0;
  Program = program;
  Shell("rm -f " + Quote(Dir + "/status") + " " + Quote(Dir + "/stty.after"));
  std::ofstream wrap(Dir + "/wrap.sh");
  // The colours and the mouse the tests expect, whatever terminal (or GNU screen) runs them.
  wrap << "cd " << Quote(Dir) << "\nunset COLORTERM NO_COLOR QUORVALE_PALETTE STY\n"
       << "stty -g > stty.before\n"
       << before << "\n"
       << Quote(program);
  for (const auto& a : args) wrap << " " << Quote(a);
  // The shell stays, so that the terminal's modes can be read after the program ended.
  wrap << "\necho $? > status.tmp\nstty -g > stty.after\nmv status.tmp status\nexec sleep 120\n";
  wrap.close();
  Run("new-session -d -x 80 -y 25 -s e2e " + Quote("sh " + Dir + "/wrap.sh"));
  Started = true;
}

namespace {
// The bytes a process has read so far (every read call counts, the terminal's among them); -1 when
// it cannot be seen.
long long BytesRead(int pid) {
  std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
  std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
}

#ifndef SYS_epoll_pwait2
#define SYS_epoll_pwait2 441  // the same number on every architecture
#endif

enum class Waiting { ForAKey, Otherwise, Unknown };

// Whether the program sleeps in its wait for a key, from what it is blocked in: the terminal
// host waits for a key either in the rest of a key question (its set of terminal, signal pipe
// and wall-clock timer) or in a key read without a deadline (no timeout). Its other waits (a
// delay, the mouse settling, a lone Esc's deadline) and a question that only looks are not.
Waiting WaitingFor(const std::string& proc) {
  std::string call = ReadFile(proc + "/syscall");
  if (call.empty()) return Waiting::Unknown;  // not ours to see (ptrace rules)
  std::istringstream in(call);
  long number = -1;
  std::string set, timeout;
  in >> number;
  if (number != SYS_epoll_pwait2) return Waiting::Otherwise;
  std::string ignored;
  in >> set >> ignored >> ignored >> timeout;
  if (timeout == "0x0") return Waiting::ForAKey;
  std::string info = ReadFile(proc + "/fdinfo/" + std::to_string(std::stol(set, nullptr, 16)));
  int watched = 0;
  for (std::size_t at = info.find("tfd:"); at != std::string::npos; at = info.find("tfd:", at + 1))
    ++watched;
  return watched == 3 ? Waiting::ForAKey : Waiting::Otherwise;
}
}  // namespace

void Tmux::Sending(std::size_t bytes) {
  if (SentFrom < 0) {
    int pid = ProgramPid();
    if (pid > 0) SentFrom = BytesRead(pid);
  }
  if (SentFrom >= 0) SentBytes += bytes;
}

void Tmux::Keys(const std::vector<std::string>& keys) {
  std::string cmd = "send-keys -t e2e";
  for (const auto& k : keys) {
    cmd += ' ';
    cmd += Quote(k);
  }
  Sending(keys.size());  // a key name is one byte at least
  Run(cmd);
}

// A menu drops what was typed ahead once it has drawn itself and once it has dealt with a key, so
// each key is sent only when the program waits for one, and the next only after it read this one.
void Tmux::Press(const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    WaitIdle();
    Keys({k});
  }
  WaitIdle();
}

// The program has dealt with what it was sent when it has read it (its count of bytes read grew
// by as much: it reads nothing but its terminal while it runs), nothing is unread on its terminal
// and it sleeps in its wait for a key.
bool Tmux::WaitIdle(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto early = [&] { return std::chrono::steady_clock::now() < end; };
  int pid = ProgramPid();
  if (pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  const long long readAtLeast = SentFrom < 0 ? 0 : SentFrom + static_cast<long long>(SentBytes);
  SentFrom = -1;
  SentBytes = 0;
  while (BytesRead(pid) < readAtLeast) {
    if (!early() || BytesRead(pid) < 0) return false;
    Sleep(0.002);
  }
  int tty = open((proc + "/fd/0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (tty < 0) return false;
  auto idle = [&] {
    int unread = 0;
    if (ioctl(tty, FIONREAD, &unread) != 0 || unread > 0) return false;
    switch (WaitingFor(proc)) {
      case Waiting::ForAKey: return true;
      case Waiting::Otherwise: return false;
      case Waiting::Unknown: break;
    }
    // Without the right to see the system call: asleep in a wait for input at least.
    std::string stat = ReadFile(proc + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren + 1, 3, " S ") == 0 &&
           ReadFile(proc + "/wchan").find("poll") != std::string::npos;
  };
  bool settled = idle();
  while (!settled && early()) {
    Sleep(0.002);
    settled = idle();
  }
  close(tty);
  return settled;
}

void Tmux::Bytes(const std::string& hex) {
  Sending((hex.size() + 1) / 3);
  Run("send-keys -t e2e -H " + hex);
}

void Tmux::Literal(const std::string& text) {
  Sending(text.size());
  Run("send-keys -t e2e -l " + Quote(text));
}

Screen Tmux::Capture() {
  std::string raw = Run("capture-pane -p -e -N -t e2e");
  Screen screen;
  Cell style;
  std::size_t i = 0;
  std::vector<Cell> row;
  while (i < raw.size()) {
    char c = raw[i];
    if (c == '\n') {
      row.resize(80);
      screen.Rows.push_back(row);
      row.clear();
      ++i;
    } else if (c == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < raw.size() && !(raw[j] >= 0x40 && raw[j] <= 0x7E)) ++j;
      if (j < raw.size() && raw[j] == 'm') ApplySgr(raw.substr(i + 2, j - i - 2), style);
      i = j + 1;
    } else if (c == '\x1b') {
      i += 2;
    } else {
      std::size_t len = 1;
      auto b = static_cast<unsigned char>(c);
      if (b >= 0xF0)
        len = 4;
      else if (b >= 0xE0)
        len = 3;
      else if (b >= 0xC0)
        len = 2;
      Cell cell = style;
      cell.Glyph = raw.substr(i, len);
      row.push_back(cell);
      i += len;
    }
  }
  if (!row.empty()) {
    row.resize(80);
    screen.Rows.push_back(row);
  }
  screen.Rows.resize(25, std::vector<Cell>(80));
  for (auto& r : screen.Rows) r.resize(80);
  return screen;
}

bool Tmux::WaitFor(const std::function<bool(const Screen&)>& ready, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    if (ready(Capture())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(0.05);
  }
}

bool Tmux::WaitForText(const std::string& utf8, double seconds) {
  return WaitFor([&](const Screen& s) { return s.Contains(utf8); }, seconds);
}

bool Tmux::WaitForEditor(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (Format("#{cursor_flag}") != "1") {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(0.02);
  }
  return WaitIdle(seconds);
}

int Tmux::WaitExit(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    std::string st = ReadFile(Dir + "/status");
    if (!st.empty()) return std::atoi(st.c_str());
    if (std::chrono::steady_clock::now() > end) return -1;
    Sleep(0.05);
  }
}

bool Tmux::Running() { return ReadFile(Dir + "/status").empty(); }

int Tmux::ProgramPid() {
  std::string pid = Shell("pgrep -f " + Quote("^" + Program) + " | head -n 1");
  return std::atoi(pid.c_str());
}

std::string Tmux::Format(const std::string& format) {
  std::string s = Run("display -p -t e2e " + Quote(format));
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void Tmux::Resize(int columns, int rows) {
  Run("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string Tmux::SttyBefore() { return ReadFile(Dir + "/stty.before"); }
std::string Tmux::SttyAfter() { return ReadFile(Dir + "/stty.after"); }

}  // namespace quorvale::e2e
