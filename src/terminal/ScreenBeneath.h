// What the terminal shows before the program takes it over, where the terminal can tell: a tmux
// pane (capture-pane), a GNU screen window (hardcopy, text only), the Linux console (vcsa). Each
// reader runs the user's own tool with a fixed argument list, bounded in time and output; any
// failure or surprise means "unknown". The cells come as the PC's: code page 437 and attributes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/PcScreen.h"

namespace quorvale {

// The top-left 80 x 25 cells (character, attribute) and the cursor, 0-based.
struct BeneathScreen {
  std::array<uint8_t, ScreenBytes> Cells{};
  uint8_t CursorColumn = 0, CursorRow = 0;
  BeneathScreen();  // blank in light grey on black
};

// The code page 437 byte that shows a character, or a look-alike (heavy and rounded lines as
// the light ones, accented letters the code page lacks as their base letter, typographic
// quotes and dashes as ASCII); '?' where there is none.
uint8_t Cp437LookAlike(char32_t c);

// A pane as `tmux capture-pane -p -e` prints it: one line per row, SGR sequences for the colours.
// Colours go to the nearest of the PC's sixteen: the default foreground is 7, the default
// background 0; bold brightens the eight basic colours; reverse swaps; a bright background is
// shown as its dark colour (the PC has no bright background beside blink). Wide characters take
// two cells, combining marks join the character before them.
BeneathScreen FromTmuxCapture(std::string_view capture, int cursorColumn, int cursorRow);

// A window as `screen -X hardcopy` writes it: one line per row, one byte per cell holding the
// low byte of its character (so Latin-1 where the character is one), no colours. Screen tells
// its cursor only with a message on the user's display, so the cursor is taken to be where the
// shell put it to start the program: at the start of the row after the last one with text.
BeneathScreen FromHardcopy(std::string_view text);

// A console as /dev/vcsaN gives it (rows, columns, cursor column and row, then character and
// attribute bytes) and, when not empty, its characters as /dev/vcsuN gives them (UTF-32, in the
// machine's byte order). Nothing when the image is not what its header says.
std::optional<BeneathScreen> FromVcsa(std::string_view vcsa, std::string_view vcsu);

// Where the readers look. The real program fills it from its environment and its terminal.
struct BeneathSources {
  std::string Tmux, TmuxPane;    // $TMUX, $TMUX_PANE
  std::string Sty, Window;       // $STY, $WINDOW
  std::string Path;              // $PATH: where tmux and screen are looked for
  std::string Tty;               // the terminal's device (/dev/pts/3, /dev/tty2), empty if none
  int Rows = 0;                  // its number of rows, 0 when not known
  std::string Devices = "/dev";  // where the consoles' vcsa and vcsu devices are
  std::string TempDir = "/tmp";  // where screen's hardcopy goes (in a private directory)
  char* const* Environment = nullptr;  // for the tools; the program's own when null
};

// The whole time the readers may take, from the first to the last.
inline constexpr int BeneathBudgetMs = 100;
// The most a tool may print.
inline constexpr std::size_t BeneathOutputLimit = 1 << 20;

// The innermost of tmux (when its pane is this terminal), GNU screen and the Linux console.
std::optional<BeneathScreen> ReadScreenBeneath(const BeneathSources& sources,
                                               int budgetMs = BeneathBudgetMs);

// The sources of this process: its environment and the terminal on standard input.
BeneathSources ThisTerminal();

}  // namespace quorvale
