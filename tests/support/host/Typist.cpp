#include "Typist.h"

namespace quorvale {

Typist::Typist(FakeHost& host) : Keyboard(host) { Keyboard.User = this; }

Typist::~Typist() {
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

void Typist::Polled() {
  if (Keyboard.KeysLeft() == 0 && ++EmptyPolls >= WaitingPolls) Deliver();
}

void Typist::Reading() {
  if (Keyboard.KeysLeft() == 0) Deliver();
  EmptyPolls = 0;
}

// A pause between polls is no waiting for a key.
void Typist::Delaying() { EmptyPolls = 0; }

void Typist::Deliver() {
  EmptyPolls = 0;
  while (!Steps.empty() && Steps.front().Key < 0) {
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
