// Whether the program runs inside GNU screen, which the terminal host treats apart: its default
// has no alternate screen, and it holds a lone Esc back while mouse reports are on.
#pragma once

#include <sys/types.h>

namespace quorvale {

// GNU screen is the terminal the program runs in: its own, innermost one (tmux sets TERM=screen
// too, so TERM does not tell). $STY names the screen (its process id first); a tmux server
// started inside screen passes $STY on to its panes, and a terminal started from screen keeps
// it, so the screen counts only when its process is an ancestor of this one, nearer than the
// tmux server $TMUX names. Where the ancestors cannot be read, $STY decides alone.
bool InsideGnuScreen();
// The same for the given $STY and $TMUX (either may be null), from the parent `from` upwards.
bool InsideGnuScreen(const char* sty, const char* tmux, pid_t from);

}  // namespace quorvale
