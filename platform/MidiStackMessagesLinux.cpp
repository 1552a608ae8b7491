#include <jack/jack.h>

#include <atomic>
#include <functional>
#include <new>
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

// Never destroyed: the library's functions are put back as it unloads,
// after the function-local statics have gone.
std::recursive_mutex& JackFunctionsMutex() {
  alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
  static std::recursive_mutex* const mutex = new (storage) std::recursive_mutex();
  return *mutex;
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

// The functions that received the complaints before ours: JACK's own (the
// standard error stream) or a host's.
std::atomic<void (*)(const char*)> gOuterError{nullptr};
std::atomic<void (*)(const char*)> gOuterInfo{nullptr};

// A client's thread that reports its server went away is cancelled midway
// when the client closes; cut short inside JACK's own function it would keep
// the standard error stream's lock for good, and every later complaint
// would wait for it (a close that ends such a thread with it).
void ForwardUncancelled(const std::atomic<void (*)(const char*)>& outer, const char* text) {
  RunUncancelled([&outer, text] {
    if (auto* function = outer.load(std::memory_order_acquire)) function(text);
  });
}
void ErrorUncancelled(const char* text) { ForwardUncancelled(gOuterError, text); }
void InfoUncancelled(const char* text) { ForwardUncancelled(gOuterInfo, text); }

bool IsOurs(void (*function)(const char*)) {
  return function == ToLog || function == Nowhere || function == ErrorUncancelled || function == InfoUncancelled;
}

// Whatever receives the complaints when no scope of ours routes them is
// reached through a function that runs uncancelled; one set since (a host's)
// is taken in again. Called with the functions' lock held.
void GuardOuterFunctions() {
  if (!IsOurs(jack_error_callback)) {
    gOuterError.store(jack_error_callback, std::memory_order_release);
    jack_set_error_function(ErrorUncancelled);
  }
  if (!IsOurs(jack_info_callback)) {
    gOuterInfo.store(jack_info_callback, std::memory_order_release);
    jack_set_info_function(InfoUncancelled);
  }
}

// A plug-in library that its host unloads leaves JACK no function of its
// own to call.
struct OuterFunctionsBackAtUnload {
  ~OuterFunctionsBackAtUnload() {
    const std::lock_guard<std::recursive_mutex> lock(JackFunctionsMutex());
    if (IsOurs(jack_error_callback) && gOuterError.load() != nullptr) jack_set_error_function(gOuterError.load());
    if (IsOurs(jack_info_callback) && gOuterInfo.load() != nullptr) jack_set_info_function(gOuterInfo.load());
  }
} gOuterFunctionsBackAtUnload;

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
  GuardOuterFunctions();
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
  GuardOuterFunctions();
  jack_set_error_function(ToLog);
  jack_set_info_function(ToLog);
}

}  // namespace tarn::platform
