#include "platform/EntryGuard.h"

#include <exception>
#include <mutex>
#include <set>
#include <string>

namespace tarn::platform {

namespace {

// The failures already logged in this process; a few distinct ones at most
// are expected, and past this many the log says nothing more of them.
constexpr std::size_t kMaxRemembered = 256;

std::string WhatOfCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

}  // namespace

void ReportEscapedException(std::string_view entry, const LogSink& log) noexcept {
  static std::mutex mutex;
  static std::set<std::string> reported;
  try {
    std::string line(entry);
    line += ": ";
    line += WhatOfCurrentException();
    line += " (the call was abandoned)";
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (reported.size() >= kMaxRemembered || !reported.insert(line).second) return;
    }
    if (log) log(line);
  } catch (...) {
    // Out of memory, or the sink itself failed: nothing more can be said.
  }
}

}  // namespace tarn::platform
