// The built program in a real terminal: tmux on its own socket, 80 x 25, keys by send-keys,
// the screen by capture-pane (text and colours), the exit status and the terminal's state.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorvale::e2e {

struct Cell {
  std::string Glyph = " ";
  int Fg = -1, Bg = -1;  // colour index, -1 for the default
  bool Bold = false, Underline = false, Blink = false, Reverse = false;
};

struct Screen {
  std::vector<std::vector<Cell>> Rows;  // 25 rows of 80 cells
  // The text of row y from column x (both from 1), count cells, as UTF-8.
  std::string Text(int x, int y, int count) const;
  std::string Row(int y) const { return Text(1, y, 80); }
  const Cell& At(int x, int y) const {
    return Rows[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
  }
  bool Contains(const std::string& utf8) const;
  std::string Dump() const;
};

// The PC attribute as the terminal shows it with 16 colours: {fg index, bg index}.
int AnsiIndex(int pcColour);

// The terminal description the tests run under: QUORVALE_E2E_TERM, else tmux-256color.
std::string DefaultTerm();

class Tmux {
 public:
  explicit Tmux(std::string term = DefaultTerm());
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts a copy of the program (in a fresh directory) with these parameters.
  // before: shell commands run in the pane just before the program starts.
  void Start(const std::vector<std::string>& args, const std::string& before = "");
  // A copy of the program that already exists (for restarts of the same file).
  void StartProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& before = "");

  void Keys(const std::vector<std::string>& keys);  // tmux key names
  // One key at a time, each when the program waits for one and after it read the one before:
  // the menus discard keys typed ahead, as a user pressing keys one by one never notices.
  void Press(const std::vector<std::string>& keys);
  // Waits until the program has read and dealt with everything sent to it (false when it does
  // not settle in time, or is not running).
  bool WaitIdle(double seconds = 5);
  // Waits until the field editor is open: the program shows the cursor only while editing, and
  // the editor discards what was typed before it opened.
  bool WaitForEditor(double seconds = 5);
  void Literal(const std::string& text);  // typed as it is (UTF-8)
  void Bytes(const std::string& hex);     // raw input bytes, e.g. "1b 5b 41"
  Screen Capture();
  bool WaitFor(const std::function<bool(const Screen&)>& ready, double seconds = 5);
  bool WaitForText(const std::string& utf8, double seconds = 5);
  // Waits for the program to end; its exit status, or -1 when it is still running.
  int WaitExit(double seconds = 5);
  bool Running();
  int ProgramPid();
  std::string Format(const std::string& format);  // tmux display -p
  void Resize(int columns, int rows);
  // Whether a cell shows PC foreground colour c: with 16 colours as its own colour, with 8 as
  // colour c - 8 in bold.
  bool ShowsForeground(const Cell& cell, int pcColour) const;
  std::string SttyBefore();
  std::string SttyAfter();

  std::string Dir;      // the directory of the copy
  std::string Program;  // the copy's path

 private:
  std::string Run(const std::string& tmuxArgs);
  // Notes input on its way to the program: at least bytes of it, not yet read.
  void Sending(std::size_t bytes);
  std::string Socket;  // in Dir
  int Servers = 0;
  long long SentFrom = -1;  // the program's count of bytes read before input not yet read
  std::size_t SentBytes = 0;
  std::string Term;
  bool Started = false;
};

std::string ReadFile(const std::string& path);
std::string Shell(const std::string& command, int* status = nullptr);
std::string Quote(const std::string& s);
// The program to test: QUORVALE from the environment, else the one this build made.
std::string BuiltProgram();

}  // namespace quorvale::e2e
