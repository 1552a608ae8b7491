#include <jack/jack.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "platform/MidiStackMessages.h"
#include "platform/Uncancelled.h"

namespace tarn::platform {

namespace {

// Distinct texts kept to drop repeats; a library that invents a new text
// each time (an address, a counter) stops being logged after this many.
constexpr std::size_t kMaxDistinctMessages = 256;

struct MessageLog {
  std::mutex mutex;
  LogSink sink;
  std::set<std::string> seen;
};

MessageLog& Messages() {
  static MessageLog log;
  return log;
}

std::recursive_mutex& JackFunctionsMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

bool HasSink() {
  MessageLog& log = Messages();
  const std::lock_guard<std::mutex> lock(log.mutex);
  return static_cast<bool>(log.sink);
}

// Also called on JACK's own threads (a client's thread reports that its
// server went away), which JACK may cancel at any instruction meanwhile.
void ToLog(const char* text) {
  RunUncancelled([text] {
    try {
      ReportMidiStackMessage(std::string("JACK: ") + (text != nullptr ? text : ""));
    } catch (...) {
    }
  });
}
void Nowhere(const char* /*text*/) {}

}  // namespace

void SetMidiStackLog(LogSink sink) {
  MessageLog& log = Messages();
  const std::lock_guard<std::mutex> lock(log.mutex);
  log.sink = std::move(sink);
}

bool ReportMidiStackMessage(const std::string& text) {
  MessageLog& log = Messages();
  LogSink sink;
  std::string line = text;
  {
    const std::lock_guard<std::mutex> lock(log.mutex);
    if (!log.sink) return false;
    if (log.seen.size() > kMaxDistinctMessages || !log.seen.insert(text).second) return true;
    if (log.seen.size() > kMaxDistinctMessages) line = "further complaints of the MIDI stack are not logged";
    sink = log.sink;
  }
  sink(line);
  return true;
}

JackMessageScope::JackMessageScope(Route route) : mLock(JackFunctionsMutex()) {
  if (route == Route::kLog && !HasSink()) return;
  mSavedError = jack_error_callback;
  mSavedInfo = jack_info_callback;
  jack_set_error_function(route == Route::kLog ? ToLog : Nowhere);
  jack_set_info_function(route == Route::kLog ? ToLog : Nowhere);
  mSwapped = true;
}

JackMessageScope::~JackMessageScope() {
  if (!mSwapped) return;
  jack_set_error_function(mSavedError);
  jack_set_info_function(mSavedInfo);
}

void KeepJackMessagesInLog() {
  const std::lock_guard<std::recursive_mutex> lock(JackFunctionsMutex());
  jack_set_error_function(ToLog);
  jack_set_info_function(ToLog);
}

}  // namespace tarn::platform
