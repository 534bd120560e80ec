// What the modal screens (the setup menu, the help, the colour menu) work with. They open one
// another, so each is handed all that any of them touches: the host (keys, sound, delay), the
// screen and its PC, the record they change and save, the run's flags and the time
// base (the daylight-saving decision shown, the display timer restarted).
#pragma once

#include "core/App.h"

namespace quorvale {

struct MenuContext {
  quorvale::Host& Host;
  TextScreen& Screen;
  ConfigRecord& Config;
  RunState& Run;
  TimeBase& Time;
  SelfStore& Store;
};

// The parts of the run that a menu opened over the board is handed.
inline MenuContext MenuOf(App& app) {
  return {app.Host, app.Screen, app.Config, app.Run, app.Time, app.Store};
}

}  // namespace quorvale
