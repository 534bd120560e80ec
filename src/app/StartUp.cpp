#include "app/StartUp.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/Bell.h"
#include "core/Keyboard.h"
#include "core/Rounding.h"
#include "core/Text.h"
#include "pc/Cp437.h"
#include "pc/PcKeys.h"
#include "screen/Cursor.h"
#include "screen/Popup.h"
#include "setup/ColourMenu.h"
#include "setup/Help.h"
#include "setup/MenuContext.h"
#include "setup/SetupMenu.h"

#ifndef QUORVALE_VERSION
#error "QUORVALE_VERSION: the build defines the program's version"
#endif

namespace quorvale {

using namespace literals;

namespace {

constexpr std::string_view Version = QUORVALE_VERSION;

// The parameters as the program sees them: the command tail split at blanks.
std::vector<std::string> Parameters(Host& host) {
  std::vector<std::string> params;
  for (const std::string& arg : host.Arguments()) {
    std::size_t i = 0;
    while (i < arg.size()) {
      while (i < arg.size() && (arg[i] == ' ' || arg[i] == '\t')) ++i;
      std::size_t start = i;
      while (i < arg.size() && arg[i] != ' ' && arg[i] != '\t') ++i;
      if (i > start) params.push_back(arg.substr(start, i - start));
    }
  }
  return params;
}

// A typed parameter in code page 437; a character the code page lacks becomes 00h, which
// matches no switch.
std::string ToCp437(std::string_view typed) { return Cp437FromUtf8(typed, 0); }

// An optional sign, then one or more digits; nothing else.
bool ToInteger(std::string_view field, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i == field.size()) return false;
  int n = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    n = n * 10 + (field[i] - '0');
  }
  value = negative ? -n : n;
  return true;
}

std::string_view Field(std::string_view u, std::size_t from, std::size_t count) {
  return from < u.size() ? u.substr(from, count) : std::string_view{};
}

// u without its prefix: "T", then hours at 2-3, minutes at 5-6, seconds at 8-9.
bool ReadTimeParameter(App& app, std::string_view u) {
  int hours = 0, minutes = 0, seconds = 0;
  if (!ToInteger(Field(u, 1, 2), hours) || !ToInteger(Field(u, 4, 2), minutes) ||
      !ToInteger(Field(u, 7, 2), seconds))
    return false;
  if (hours < 0 || hours > 24 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return false;
  SetCommandLineTime(app.Time, hours, minutes, seconds);
  return true;
}

// How long the board stays as it is after the last clock reading: until the shown seconds turn,
// the hints go or the display time is up. The host may rest that long while no key comes.
double UntilBoardChanges(const App& app) {
  const TimeBase& time = app.Time;
  double shown = WrapDay(time.NowSeconds + time.TimeShift);
  double until = 1.0 - (shown - FloorWhole(shown));
  // A time of exactly a day shows 24:00:00 for that hundredth only; 00:00:00 follows it.
  for (std::size_t k = 1; k <= static_cast<std::size_t>(app.Board.Clocks); ++k)
    if (time.CityTime[k] == SecondsPerDay) until = std::min(until, 0.01);
  if (time.HintTimerRunning) until = std::min(until, 5.0 - ElapsedSince(time, time.HintStart));
  if (app.Config.DisplaySeconds > 4)
    until = std::min(until, app.Config.DisplaySeconds - ElapsedSince(time, time.DisplayStart));
  return std::max(until, 0.0);
}

}  // namespace

void ShowUsage(App& app) {
  std::string text;
  text += "Quorvale  ";
  text += Version;
  text += "   \n\n";
  text += "Quorvale [/C] [/T01:02:03]\n";
  if (app.Config.Language == 0) {
    text += "          /C ruft direkt das Konfigurationsmenü\n"_cp;
    text += "          /T alternative Zeit für GMT-Offset 0 "_cp;
    text += "(default Systemzeit)\n";
    text += "Im Programm Setup über F2 und Hilfe über F1\n"_cp;
  } else {
    text += "          /C go immediately to setup menu (configuration)\n";
    text += "          /T use this time instead of systemtime\n";
    text += "press F2 enter the setup menu\n";
    text += "helpscreens are always available by pressing F1\n";
  }
  app.Host.ConsoleWrite(text);
}

void ParamError(App& app, std::string_view parameter) {
  ShowUsage(app);
  Beep(app.Host);
  app.Host.ConsoleWrite(app.Config.Language == 0 ? "unbekannter Parameter: "
                                                 : "unknown parameter: ");
  app.Host.ConsoleWriteTyped(parameter);
  app.Host.ConsoleWrite("\n");
  app.Host.Exit(254);
  std::abort();  // Exit does not return
}

[[gnu::cold]] void StartUp(App& app) {
  app.Time.CommandLineTime = 0;
  app.Time.TimeShift = 0;
  app.Run.QuitRequested = false;
  app.Run.StartInSetup = false;
  app.Run.ConfigChanged = false;
  app.Run.MousePresent = DetectMouse(app.Host);
  InitTimeBase(app.Time, app.Host);

  for (const std::string& parameter : Parameters(app.Host)) {
    // The two long options every command line tool answers; they end the run successfully.
    if (parameter == "--help") {
      ShowUsage(app);
      app.Host.Exit(0);
    }
    if (parameter == "--version") {
      app.Host.ConsoleWrite("Quorvale " + std::string(Version) + "\n");
      app.Host.Exit(0);
    }
    std::string u = UpperText(ToCp437(parameter));
    if (u[0] == 'H' || u[0] == '?') {
      ShowUsage(app);
      app.Host.Exit(255);
    }
    if (u[0] != '-' && u[0] != '/') ParamError(app, parameter);
    u.erase(0, 1);
    char first = u.empty() ? '\0' : u[0];
    if (first == 'T') {
      if (!ReadTimeParameter(app, u)) ParamError(app, parameter);
    } else if (first == 'C') {
      app.Run.StartInSetup = true;
    } else if (first == 'H') {
      ShowUsage(app);
      app.Host.Exit(255);
    } else {
      ParamError(app, parameter);
    }
  }
}

void HandleBoardKey(App& app) {
  bool menu = false;  // one was open over the board
  uint8_t key = UpperKey(app.Host.ReadKey());
  if (key != 0) {
    if (key == 'H') {
      ShowHelp(MenuOf(app), 0);
      menu = true;
    } else if (key == 'C' || key == 'S') {
      SetupMenu(MenuOf(app));
      menu = true;
    } else {
      app.Run.QuitRequested = true;
    }
  } else {
    switch (app.Host.ReadKey()) {
      case ScanF1:
      case ScanUp:
        ShowHelp(MenuOf(app), 0);
        menu = true;
        break;
      case ScanF2:
      case ScanDown:
        SetupMenu(MenuOf(app));
        menu = true;
        break;
      case ScanF3:
        app.Config.Language = Toggled(app.Config.Language);
        SaveRecord(app.Store, app.Config);
        break;
      case ScanF4:
        app.Run.ConfigChanged = ColourMenu(MenuOf(app));
        menu = true;
        break;
      case ScanF10: app.Run.QuitRequested = true; break;
      default: break;
    }
  }
  // Back from a menu the board shows the times at its opening, or the configuration before it:
  // it is brought up to date before the discard's question shows it, so that the way back is
  // shown once, as it ends.
  if (menu && !app.Run.QuitRequested) {
    if (app.Run.ConfigChanged) {
      app.Run.ConfigChanged = false;
      DrawBoard(BoardOf(app));
    }
    UpdateClocks(BoardOf(app));
  }
  FlushKeys(app.Host);
}

[[gnu::hot]] void MainLoop(App& app) {
  do {
    DrawBoard(BoardOf(app));
    if (app.Run.StartInSetup) {
      SetupMenu(MenuOf(app));
      app.Run.StartInSetup = false;
    }
    while (!app.Run.QuitRequested && !app.Run.ConfigChanged) {
      UpdateClocks(BoardOf(app));
      app.Host.ScreenQuietFor(UntilBoardChanges(app));
      if (app.Host.KeyWaiting())
        HandleBoardKey(app);
      else if (app.Run.MousePresent && MouseButtonDown(app.Host))
        app.Run.QuitRequested = true;
      if (DisplayTimeUp(app.Time, app.Config)) app.Run.QuitRequested = true;
    }
    app.Run.ConfigChanged = false;
  } while (!app.Run.QuitRequested);
}

int RunProgram(App& app) {
  try {
    LoadConfig(app.Store, RecordBytes(app.Config));
    app.Run.SavedTextAttribute = app.Pc.Window().TextAttribute;
    SelectVideoSegment(app.Screen);
    DecideSnowFlag(app.Screen);
    StartUp(app);
    // The board is drawn over what the screen shows: the host reads it once the command line
    // is accepted, before the terminal is taken over.
    if (app.Config.ClearScreen == 0) app.Host.ReadScreenBeneath();
    EmptyPopupStack(app.Screen);
    FlushKeys(app.Host);
    HideCursor(app.Pc);
    MainLoop(app);
    CloseWindow(app.Screen);
    app.Pc.Window().TextAttribute = app.Run.SavedTextAttribute;
    ShowCursor(app.Pc);
    return 0;
  } catch (const ProgramExit& exit) {
    return exit.Code;
  } catch (const std::bad_alloc&) {
    // Popups are allocated as they open; without memory the run cannot go on.
    app.Host.ConsoleWrite("\nout of memory\n");
    return 1;
  }
}

}  // namespace quorvale
