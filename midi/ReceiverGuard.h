#pragma once
// Runs the TX81Z receiver on one received message so that nothing it throws
// reaches the idle handler (and from there the host): the exception becomes
// one log line, "<where>: exception while handling a N-byte message: ...",
// and the caller goes on with the next message.

#include <exception>

#include "core/base/Log.h"

namespace tarn {

// True when apply returned normally.
template <typename Apply>
bool ReceiveGuarded(const char* where, int size, Apply&& apply) {
  try {
    apply();
    return true;
  } catch (const std::exception& error) {
    Log("%s: exception while handling a %d-byte message: %s", where, size, error.what());
  } catch (...) {
    Log("%s: exception while handling a %d-byte message (unknown exception)", where, size);
  }
  return false;
}

}  // namespace tarn
