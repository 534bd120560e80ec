// Any key stream into the setup menu (and the field editor, help screens and colour menu it
// opens), starting from any record: the menu returns once the stream ends in Escape keys, the
// screen beneath and the window come back, only the record changes, and a changed record is saved.
//
// Input: up to 229 bytes of record (the rest from the shipped record), one byte whose bit 0 is
// the daylight-saving decision, then the keys (00h and the next byte form an extended key).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "ProgramFile.h"
#include "Typist.h"
#include "core/App.h"
#include "screen/Popup.h"
#include "setup/SetupMenu.h"
#include "store/SelfStore.h"

namespace {

using namespace quorvale;

bool Same(const ConfigRecord& a, const ConfigRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field the menu writes holds a value it accepts, unless it kept its starting value.
bool Plausible(const ConfigRecord& start, const ConfigRecord& end) {
  for (int i = 0; i < CityCount; ++i) {
    if (end.CityNames[i].Length != start.CityNames[i].Length &&
        end.CityNames[i].Length > NameLength)
      return false;
    if (end.LocalOffset[i] != start.LocalOffset[i] &&
        (end.LocalOffset[i] < -12 || end.LocalOffset[i] > 12))
      return false;
    if (end.DstOffset[i] != start.DstOffset[i] && (end.DstOffset[i] < -12 || end.DstOffset[i] > 12))
      return false;
  }
  const uint8_t c = end.ClockCount;
  if (c != start.ClockCount && c != 2 && c != 3 && c != 4 && c != 6 && c != 9) return false;
  const uint8_t s = end.DisplaySeconds;
  if (s != start.DisplaySeconds && s >= 2 && s <= 4) return false;
  if (end.Language != start.Language && end.Language > 1) return false;
  if (end.ClearScreen != start.ClearScreen && end.ClearScreen > 1) return false;
  return true;
}

// Whether anything but the normalising of an over-long name's length changed.
bool Edited(const ConfigRecord& start, const ConfigRecord& end) {
  for (int i = 1; i <= CityCount; ++i)
    if (CityName(start, i) != CityName(end, i)) return true;
  return std::memcmp(&start.LocalOffset, &end.LocalOffset,
                     sizeof start - offsetof(ConfigRecord, LocalOffset)) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  ConfigRecord start = ShippedConfig();
  const std::size_t recordBytes = size < BlockSize ? size : BlockSize;
  std::memcpy(&start, data, recordBytes);
  std::size_t at = recordBytes;
  const bool dstActive = at < size && (data[at++] & 1) != 0;

  FakeHost host;
  Typist user{host};
  while (at < size) {
    if (data[at] == 0) {
      if (at + 1 >= size) break;  // a lone 00h at the end is no key
      user.Type({Ext + data[at + 1]});
      at += 2;
    } else {
      user.Type({data[at++]});
    }
  }
  // The deepest nesting is the setup menu, the colour menu and its help screen.
  for (int i = 0; i < 4; ++i) user.Type({27});

  TempDir dir;
  host.ExecutablePath = MakeProgramFile(dir.Path(), start);
  auto app = std::make_unique<App>(host, host.Pc);
  LoadConfig(app->Store,
             std::span<uint8_t, BlockSize>(reinterpret_cast<uint8_t*>(&app->Config), BlockSize));
  if (!Same(app->Config, start)) __builtin_trap();
  app->Time.DstActive = dstActive;
  const TimeBase timeBefore = app->Time;
  const RunState runBefore = app->Run;

  // Something beneath the menu, to see it come back.
  for (uint8_t y = 1; y <= 25; ++y)
    PutText(app->Screen, 1, y, std::string(80, static_cast<char>('A' + y)),
            static_cast<uint8_t>(y * 9));
  const std::vector<uint8_t> colourBefore(host.Pc.VideoMemory(ColorSegment),
                                          host.Pc.VideoMemory(ColorSegment) + 0x10000);
  const std::vector<uint8_t> monoBefore(host.Pc.VideoMemory(MonoSegment),
                                        host.Pc.VideoMemory(MonoSegment) + 0x10000);
  const TextWindow windowBefore = host.Pc.Window();

  try {
    SetupMenu(MenuOf(*app));
  } catch (const ScriptEnd&) {
    __builtin_trap();  // still waiting for keys after the final Escapes
  } catch (const ProgramExit&) {
    __builtin_trap();  // no key ends the program
  }

  // The screen, every byte of both video segments, and the window state as before.
  if (std::memcmp(colourBefore.data(), host.Pc.VideoMemory(ColorSegment), 0x10000) != 0)
    __builtin_trap();
  if (std::memcmp(monoBefore.data(), host.Pc.VideoMemory(MonoSegment), 0x10000) != 0)
    __builtin_trap();
  if (host.Pc.Window().WindowTopLeft != windowBefore.WindowTopLeft ||
      host.Pc.Window().WindowBottomRight != windowBefore.WindowBottomRight ||
      host.Pc.Window().TextAttribute != windowBefore.TextAttribute)
    __builtin_trap();
  if (app->Screen.PopupTop) __builtin_trap();

  // Nothing of the run state but the change flag, nothing of the time base but the timer.
  if (app->Run.MousePresent != runBefore.MousePresent ||
      app->Run.StartInSetup != runBefore.StartInSetup ||
      app->Run.QuitRequested != runBefore.QuitRequested ||
      app->Run.SavedTextAttribute != runBefore.SavedTextAttribute)
    __builtin_trap();
  if (app->Time.DstActive != timeBefore.DstActive || app->Time.TimeShift != timeBefore.TimeShift ||
      app->Time.CommandLineTime != timeBefore.CommandLineTime ||
      app->Time.CityTime != timeBefore.CityTime ||
      app->Time.HintTimerRunning != timeBefore.HintTimerRunning ||
      app->Time.HintStart != timeBefore.HintStart)
    __builtin_trap();

  // The record holds only accepted values, and the file holds it once it was edited.
  const ConfigRecord& end = app->Config;
  if (!Plausible(start, end)) __builtin_trap();
  const ConfigRecord saved = ReadBlock(host.ExecutablePath);
  if (!Same(saved, start) && !Same(saved, end)) __builtin_trap();
  if (Edited(start, end) && !Same(saved, end)) __builtin_trap();
  return 0;
}
