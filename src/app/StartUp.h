// Start-up, command line, main loop and the end of the run.
#pragma once

#include <string_view>

#include "core/App.h"

namespace quorvale {

// The whole run, from reading the configuration to the exit code (also by ProgramExit).
int RunProgram(App& app);

void StartUp(App& app);
void ShowUsage(App& app);
[[noreturn]] void ParamError(App& app, std::string_view parameter);
void MainLoop(App& app);
// One key of the board, read and acted on (the key table of the main loop).
void HandleBoardKey(App& app);

}  // namespace quorvale
