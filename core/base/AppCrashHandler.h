#pragma once
// The standalone application's crash handler. When the process dies of a
// fault, an abort or std::terminate, it writes one dump "tarnwick-crash.dmp"
// into the temporary folder and one "FATAL:" line into the log, and lets the
// process end. Plug-ins never install it: there the host owns the process.

#include <cstddef>
#include <string>

#include "platform/CrashHandler.h"

namespace tarn {

inline constexpr const char* kCrashDumpFileName = "tarnwick-crash.dmp";

// The first call of a process hooks the platform's fatal faults and
// std::terminate, then logs "AppCrashHandler installed (v1.0.0, dump:
// <path>)". Later calls (more plug-in objects in the same process) do
// nothing. The dump and log paths are taken now, from the temporary folder.
void InstallAppCrashHandler();

// Writes the dump and the line "FATAL: <message> (dump: <path>)" for the
// first crash of the process; every later report returns at once, so an
// std::terminate that ends in abort is reported once, not twice.
// Async-signal-safe: it formats into fixed buffers and writes the log file
// directly instead of waiting on the log's lock, which the crashing thread
// may hold.
void WriteCrashReport(const platform::CrashInfo& crash);

// The temporary folder (TMPDIR, else TEMP, else TMP, else /tmp) and the name.
std::string TempFilePath(const std::string& name);

// The last line of a piece of text, without its newline: what lies after the
// last newline that is followed by something; returns its length and sets
// start. Empty text, or text of newlines alone, gives 0.
size_t LastTextLine(const char* text, size_t size, const char** start);

}  // namespace tarn
