#include <jack/jack.h>

#include <atomic>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "platform/MidiStackMessages.h"
#include "platform/OwnModule.h"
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

// Never destroyed: used at the process's end, after the function-local
// statics have gone.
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

// The functions that received the complaints before ours, in the order
// they were taken in: JACK's own (the standard error stream) or a host's,
// then any set since that replaced ours (a host's, another copy of this
// library's that took ours in). Past the last place one set later is left
// as it is.
constexpr int kMaxTakenIn = 8;
struct TakenIn {
  std::atomic<void (*)(const char*)> functions[kMaxTakenIn] = {};
  std::atomic<int> count{0};
};
TakenIn gTakenInError;
TakenIn gTakenInInfo;

// How deep this thread is in this library's forwarders, one count each. A
// complaint handed on that comes back to the same forwarder (a host's
// function or another copy's forwarder that took ours in hands it on to
// ours) goes on to the function taken in before: each is reached once and
// the round ends where the complaints went before any of us.
thread_local int tErrorDepth = 0;
thread_local int tInfoDepth = 0;

// A client's thread that reports its server went away is cancelled midway
// when the client closes; cut short inside JACK's own function it would keep
// the standard error stream's lock for good, and every later complaint
// would wait for it (a close that ends such a thread with it).
void ForwardUncancelled(const TakenIn& taken, int& depth, const char* text) {
  RunUncancelled([&taken, &depth, text] {
    const int index = taken.count.load(std::memory_order_acquire) - 1 - depth;
    if (index < 0) return;
    auto* function = taken.functions[index].load(std::memory_order_acquire);
    if (function == nullptr) return;
    ++depth;
    function(text);
    --depth;
  });
}
void ErrorUncancelled(const char* text) { ForwardUncancelled(gTakenInError, tErrorDepth, text); }
void InfoUncancelled(const char* text) { ForwardUncancelled(gTakenInInfo, tInfoDepth, text); }

bool IsOurs(void (*function)(const char*)) {
  return function == ToLog || function == Nowhere || function == ErrorUncancelled || function == InfoUncancelled;
}

// A function handed to JACK may be called by it, or by a function that took
// it in (another copy of this library, a host's), as long as the process
// lives: once it has one of ours, this library is never unloaded.
bool TakeIn(TakenIn& taken, void (*function)(const char*)) {
  const int count = taken.count.load(std::memory_order_relaxed);
  if (count == kMaxTakenIn) return false;
  KeepOwnModuleLoaded();
  taken.functions[count].store(function, std::memory_order_release);
  taken.count.store(count + 1, std::memory_order_release);
  return true;
}

// Whatever receives the complaints when no scope of ours routes them is
// reached through a function that runs uncancelled; one set since (a host's)
// is taken in again. Called with the functions' lock held.
void GuardOuterFunctions() {
  if (!IsOurs(jack_error_callback) && TakeIn(gTakenInError, jack_error_callback)) {
    jack_set_error_function(ErrorUncancelled);
  }
  if (!IsOurs(jack_info_callback) && TakeIn(gTakenInInfo, jack_info_callback)) {
    jack_set_info_function(InfoUncancelled);
  }
}

// At the process's end the log goes with this library's objects, while
// JACK's threads may still complain: from then on they go on through the
// forwarders, which need none of those objects.
struct ForwardersAtTheEnd {
  ~ForwardersAtTheEnd() {
    const std::lock_guard<std::recursive_mutex> lock(JackFunctionsMutex());
    if (IsOurs(jack_error_callback) && gTakenInError.count.load() > 0) jack_set_error_function(ErrorUncancelled);
    if (IsOurs(jack_info_callback) && gTakenInInfo.count.load() > 0) jack_set_info_function(InfoUncancelled);
  }
} gForwardersAtTheEnd;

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
