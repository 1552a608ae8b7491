#pragma once
// A test that drives the program's idle as its timer does: one tick at a
// time until what it waits for holds, or for a while.
#include <chrono>

#include "tests/support/LoadedMachine.h"

namespace tarn::test {

// Ticks until the condition holds; false when the limit passed first.
template <typename Tick, typename Condition>
bool TickUntil(Tick&& tick, Condition&& condition,
               std::chrono::steady_clock::duration limit = kGiveUp) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    tick();
  }
  return true;
}

template <typename Tick>
void TickFor(Tick&& tick, std::chrono::steady_clock::duration duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) tick();
}

}  // namespace tarn::test
