#pragma once
// Calls into the plug-in from a host, a toolkit or the editor helper (host
// interface calls, timer and idle callbacks, toolkit signals, the helper's
// lines) come through frames of code that is not ours, often C: an
// exception that left the plug-in there would end the host's process. Each
// such entry runs its work through GuardEntry, which stops any exception,
// logs it and makes the call a failure.
//
// Not for the audio thread's render path: the render loop throws nothing,
// and logging there is not allowed.

#include <string_view>
#include <utility>

#include "platform/LogSink.h"

namespace tarn::platform {

// Inside a catch block: logs "<entry>: <what> (the call was abandoned)". The
// same entry failing with the same message again is not logged again, so a
// fault met on every idle tick writes one line.
void ReportEscapedException(std::string_view entry, const LogSink& log) noexcept;

// Runs body(); an exception becomes the failure value, reported as above.
template <typename Result, typename Body>
Result GuardEntry(std::string_view entry, const LogSink& log, Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    ReportEscapedException(entry, log);
    return failure;
  }
}

// For work without a result: false when it threw.
template <typename Body>
bool GuardEntry(std::string_view entry, const LogSink& log, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    ReportEscapedException(entry, log);
    return false;
  }
}

}  // namespace tarn::platform
