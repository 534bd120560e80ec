/*
 * Feeds a script of keys and looks to a fake host one step at a time, through the KeyboardUser
 * callbacks. Hinted arms the next Polled, Reading needs no hint, and both deliver only when no key
 * is queued.
 */
#include "Typist.h"

#include <utility>

namespace quorvale {

Typist::Typist(FakeHost& host) : Keyboard(host) { Keyboard.User = this; }

Typist::~Typist() {
  // Another user may have taken the keyboard since, and that one must stay.
  if (Keyboard.User == this) Keyboard.User = nullptr;
}

void Typist::Type(std::initializer_list<Step> steps) {
  Steps.insert(Steps.end(), steps.begin(), steps.end());
}

void Typist::Type(const std::vector<Step>& steps) {
  Steps.insert(Steps.end(), steps.begin(), steps.end());
}

void Typist::Type(const std::vector<int>& keys) {
  Steps.insert(Steps.end(), keys.begin(), keys.end());
}

void Typist::TypeText(std::string_view cp437) {
  for (char c : cp437) Steps.emplace_back(static_cast<uint8_t>(c));
}

void Typist::Hinted() { Hint = true; }

void Typist::Polled() {
  // One question uses up the hint, even if a key is already queued.
  const bool waits = std::exchange(Hint, false);
  if (waits && Keyboard.KeysLeft() == 0) Deliver();
}

void Typist::Reading() {
  Hint = false;
  if (Keyboard.KeysLeft() == 0) Deliver();
}

// A pause is no waiting for a key.
void Typist::Delaying() { Hint = false; }

void Typist::Deliver() {
  while (!Steps.empty() && Steps.front().Key < 0) {
    // Taken out and popped before it runs, so a look may itself call Type or Forget.
    auto look = std::move(Steps.front().Look);
    Steps.pop_front();
    if (look) look();
  }
  if (Steps.empty()) return;
  Step step = std::move(Steps.front());
  Steps.pop_front();
  if (step.Look) step.Look();
  if (step.Key >= Ext) {
    Keyboard.PushExtended(static_cast<uint8_t>(step.Key - Ext));
  } else {
    Keyboard.PushKey(static_cast<uint8_t>(step.Key));
  }
}

}  // namespace quorvale
