/*
 * Acts as the host itself and supplies the next scripted step once the program seems to wait for a
 * key. That is a read with nothing queued, or the WaitingPolls-th empty poll since the last read,
 * delay or delivery. The step is delivered before the base class answers, so the same call already
 * finds the key.
 */
#include "Typist.h"

namespace quorvale {

void Typist::Type(std::initializer_list<Step> steps) { Steps.insert(Steps.end(), steps.begin(), steps.end()); }

void Typist::Type(const std::vector<Step>& steps) { Steps.insert(Steps.end(), steps.begin(), steps.end()); }

void Typist::Type(const std::vector<int>& keys) { Steps.insert(Steps.end(), keys.begin(), keys.end()); }

void Typist::TypeText(std::string_view cp437) {
  for (char c : cp437) Steps.emplace_back(static_cast<uint8_t>(c));
}

bool Typist::KeyWaiting() {
  if (KeysLeft() == 0 && ++EmptyPolls >= WaitingPolls) Deliver();
  return FakeHost::KeyWaiting();
}

uint8_t Typist::ReadKey() {
  if (KeysLeft() == 0) Deliver();
  EmptyPolls = 0;
  return FakeHost::ReadKey();
}

// A pause between polls is no waiting for a key.
void Typist::Delay(unsigned milliseconds) {
  EmptyPolls = 0;
  FakeHost::Delay(milliseconds);
}

void Typist::Deliver() {
  EmptyPolls = 0;
  while (!Steps.empty() && Steps.front().Key < 0) {
    auto look = std::move(Steps.front().Look);
    Steps.pop_front();
    if (look) look();
  }
  // With the script used up no key is pushed, and the base class ends the case on a read or after
  // too many idle polls.
  if (Steps.empty()) return;
  Step step = std::move(Steps.front());
  Steps.pop_front();
  if (step.Look) step.Look();
  if (step.Key >= Ext) {
    PushExtended(static_cast<uint8_t>(step.Key - Ext));
  } else {
    PushKey(static_cast<uint8_t>(step.Key));
  }
}

}  // namespace quorvale
