#pragma once
// The operating system's side of crash reporting. The hooks turn the ways a
// process can die of a fault (a bad memory access, an illegal instruction, a
// floating-point trap, abort) into one call of the process's reporter, which
// then asks WriteCrashDump for whatever record of the fault the platform can
// give: a minidump on Windows; on Linux the signal, the faulting address and
// a backtrace in text.
//
// Everything here may run inside a signal handler on the crashing thread,
// so the reporter and WriteCrashDump use only async-signal-safe calls: no
// allocation, no locks, no stdio.

namespace tarn::platform {

// One fault as the platform saw it.
struct CrashInfo {
  // What happened, ready for the log ("abort() called (SIGABRT)").
  const char* message = "";
  // The platform's own record of the fault, handed on to WriteCrashDump
  // (Linux: the signal's siginfo_t and ucontext_t); null when the crash did
  // not come from the platform (std::terminate).
  const void* signalInfo = nullptr;
  const void* machineContext = nullptr;
  // The signal number on POSIX systems, 0 otherwise.
  int signal = 0;
};

using CrashReporter = void (*)(const CrashInfo& crash);

// Points the process's fatal fault handlers at reporter. After the reporter
// returns, the process ends the way it would have without the hooks (the
// default action of the signal), so that the exit status and any core dump
// stay what the system expects. Call once per process; later calls only
// replace the reporter.
void InstallCrashHooks(CrashReporter reporter);

// Writes the platform's record of the crash to path, replacing any older
// file, and the given log line beside it (may be null or empty). False when
// the file cannot be created. Async-signal-safe.
bool WriteCrashDump(const char* path, const CrashInfo& crash, const char* lastLogLine);

}  // namespace tarn::platform
