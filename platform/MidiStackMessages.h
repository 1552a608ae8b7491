#pragma once
// The MIDI and audio libraries' own complaints: JACK's client library
// prints them through two process-wide functions, RtMidi on the standard
// error stream. A plug-in shares that stream with its host, so they go to
// the log instead, each distinct text once per process.

#include <mutex>
#include <string>

#include "platform/LogSink.h"

namespace tarn::platform {

// Where the complaints go from now on, for the whole process (the log of
// whoever makes the first plug-in object). Without a sink they go where the
// libraries send them.
void SetMidiStackLog(LogSink sink);
// One complaint into that log; a text already logged is dropped. True when
// a sink took it (false: the caller reports it the libraries' way).
bool ReportMidiStackMessage(const std::string& text);

// While it lives, JACK's complaints go to the log (or nowhere, when quiet),
// then back to whatever received them before. The functions are the
// process's, so scopes on several threads take turns.
class JackMessageScope {
 public:
  enum class Route { kLog, kQuiet };
  explicit JackMessageScope(Route route = Route::kLog);
  ~JackMessageScope();
  JackMessageScope(const JackMessageScope&) = delete;
  JackMessageScope& operator=(const JackMessageScope&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> mLock;
  bool mSwapped = false;
  void (*mSavedError)(const char*) = nullptr;
  void (*mSavedInfo)(const char*) = nullptr;
};

// For the rest of the process, JACK's complaints go to the log: the
// standalone program, whose JACK clients (audio and MIDI) are all its own.
void KeepJackMessagesInLog();

}  // namespace tarn::platform
