// The state of one run, owned by main (or by a test) and handed to every part by reference.
#pragma once

#include <cstdint>

#include "core/Board.h"
#include "core/ConfigRecord.h"
#include "core/TimeBase.h"
#include "host/Host.h"
#include "pc/EmulatedPc.h"
#include "screen/Video.h"
#include "store/SelfStore.h"

namespace quorvale {

struct RunState {
  bool MousePresent = false;
  bool StartInSetup = false;
  bool QuitRequested = false;
  bool ConfigChanged = false;
  uint8_t SavedTextAttribute = 0x07;
};

struct App {
  // The host for its services, and the PC it owns.
  App(quorvale::Host& host, EmulatedPc& pc) : Host(host), Pc(pc), Screen(pc), Store(host) {}
  quorvale::Host& Host;
  EmulatedPc& Pc;
  ConfigRecord Config = ShippedConfig();
  RunState Run;
  TimeBase Time;
  BoardGeometry Board;
  TextScreen Screen;
  SelfStore Store;
};

// The parts of the run that the board is drawn from and into.
inline BoardContext BoardOf(App& app) {
  return {app.Screen, app.Host, app.Config, app.Board, app.Time};
}

// Writes the whole record into the program file (or ends the program).
void SaveRecord(SelfStore& store, const ConfigRecord& config);

}  // namespace quorvale
