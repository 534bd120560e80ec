// A user at the keyboard for the tests of the menus, which discard keys typed ahead: a script
// queued at once would be thrown away, so the typist presses each key only when asked.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "FakeHost.h"
#include "pc/PcKeys.h"

namespace quorvale {

constexpr int Ext = 0x100;  // an extended key in a script: Ext + scan code

// The extended keys the scripts type.
inline constexpr int F1 = Ext + ScanF1, F2 = Ext + ScanF2, F3 = Ext + ScanF3, F4 = Ext + ScanF4,
                     F5 = Ext + ScanF5, F10 = Ext + ScanF10;
inline constexpr int Up = Ext + ScanUp, Down = Ext + ScanDown, Left = Ext + ScanLeft,
                     Right = Ext + ScanRight, Home = Ext + ScanHome, PgUp = Ext + ScanPageUp,
                     Insert = Ext + ScanInsert, Delete = Ext + ScanDelete;

// One step of a script: a key, a look at the program while it waits for the next key, or both
// (the look, then the key).
struct Step {
  Step(int key) : Key(key) {}                                  // NOLINT: implicit by design
  Step(std::function<void()> look) : Look(std::move(look)) {}  // NOLINT
  Step(int key, std::function<void()> look) : Key(key), Look(std::move(look)) {}
  int Key = -1;  // none: a look only
  std::function<void()> Look;
};

// The next key is pressed only once the program says that it waits for one: it reads a key, or
// it asks for one right after telling the host how long its screen stays (ScreenQuietFor), as
// the board and the menus do before they rest. A question without that hint (a discard of keys
// typed ahead) is no waiting. The typist sits at a fake host's keyboard for as long as it lives.
class Typist : public KeyboardUser {
 public:
  explicit Typist(FakeHost& host);
  virtual ~Typist();  // leaves the keyboard
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

  // Appends to what is still to be typed.
  void Type(std::initializer_list<Step> steps);
  void Type(const std::vector<Step>& steps);
  void Type(const std::vector<int>& keys);
  void TypeText(std::string_view cp437);  // one ordinary key per byte
  void Forget() { Steps.clear(); }        // drops what is still to be typed
  std::size_t StepsLeft() const { return Steps.size(); }

  void Hinted() override;
  void Polled() override;
  void Reading() override;
  void Delaying() override;

 private:
  void Deliver();
  FakeHost& Keyboard;
  std::deque<Step> Steps;
  bool Hint = false;  // the program said how long its screen stays: its next question waits
};

}  // namespace quorvale
