#pragma once
// For the deliverables' entries from a host or a toolkit into the plug-in
// object (see platform/EntryGuard.h), reporting to the process log. A host
// interface call is a function-try-block:
//
//   tresult PLUGIN_API Plugin::setState(IBStream* state) try {
//     ...
//   } catch (...) {
//     ReportEscapedException("Vst3: setState");
//     return kInternalError;
//   }
//
// and a callback given to a toolkit runs its work through GuardedEntry.

#include <string_view>
#include <utility>

#include "platform/EntryGuard.h"
#include "platform/LogSink.h"

namespace tarn {

// A sink that writes each line to the process log.
const platform::LogSink& ProcessLogSink();

// Inside a catch block: the exception in flight to the process log, once.
inline void ReportEscapedException(std::string_view entry) noexcept {
  platform::ReportEscapedException(entry, ProcessLogSink());
}

template <typename Body>
bool GuardedEntry(std::string_view entry, Body&& body) noexcept {
  return platform::GuardEntry(entry, ProcessLogSink(), std::forward<Body>(body));
}

}  // namespace tarn
