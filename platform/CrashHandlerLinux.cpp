// Linux crash hooks: fatal signals run on an alternate stack, report once
// through the process's reporter and then end the process with the
// signal's default action. In place of a minidump the dump file holds the
// signal, the faulting address, the instruction pointer and a backtrace.
#if defined(__linux__)

#include "platform/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/CrashHandlerText.h"

namespace tarn::platform {

namespace {

struct FatalSignal {
  int number;
  const char* name;
};

constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},
    {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},
};

std::atomic<CrashReporter> gReporter{nullptr};

// A stack overflow leaves no room to run a handler on the thread's own
// stack; the installing thread (the UI thread) gets this one.
alignas(16) char gAlternateStack[64 * 1024];

const char* SignalName(int signal) {
  for (const FatalSignal& fatal : kFatalSignals) {
    if (fatal.number == signal) return fatal.name;
  }
  return "signal";
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

uint64_t InstructionPointer(const void* machineContext) {
#if defined(__x86_64__)
  if (machineContext == nullptr) return 0;
  const auto* context = static_cast<const ucontext_t*>(machineContext);
  return static_cast<uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
#else
  (void)machineContext;
  return 0;
#endif
}

void OnFatalSignal(int signal, siginfo_t* info, void* machineContext) {
  SignalSafeText<512> message;
  if (signal == SIGABRT) {
    message.Add("abort() called (SIGABRT)");
  } else {
    message.Add("unhandled signal ").Add(SignalName(signal)).Add(" code=").AddDecimal(info != nullptr ? info->si_code : 0);
    message.Add(" addr=").AddHex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  }

  CrashInfo crash;
  crash.message = message.Text();
  crash.signalInfo = info;
  crash.machineContext = machineContext;
  crash.signal = signal;
  if (const CrashReporter reporter = gReporter.load(); reporter != nullptr) reporter(crash);

  // End the process as the signal would have: the default action, raised
  // again so that a signal sent by kill or abort does not get lost; it is
  // blocked until this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

}  // namespace

void InstallCrashHooks(CrashReporter reporter) {
  gReporter.store(reporter);

  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;

  // The first backtrace() call loads the unwinder, which allocates; do it
  // now rather than inside a signal handler.
  void* frames[4];
  backtrace(frames, 4);

  stack_t stack {};
  stack.ss_sp = gAlternateStack;
  stack.ss_size = sizeof(gAlternateStack);
  stack.ss_flags = 0;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const FatalSignal& fatal : kFatalSignals) sigaction(fatal.number, &action, nullptr);
}

bool WriteCrashDump(const char* path, const CrashInfo& crash, const char* lastLogLine) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;

  SignalSafeText<1024> head;
  head.Add("Tarnwick crash report\n");
  head.Add("message: ").Add(crash.message).Add("\n");
  if (crash.signal != 0) {
    const auto* info = static_cast<const siginfo_t*>(crash.signalInfo);
    head.Add("signal: ").AddDecimal(crash.signal).Add(" (").Add(SignalName(crash.signal)).Add(")\n");
    if (info != nullptr) {
      head.Add("signal code: ").AddDecimal(info->si_code).Add("\n");
      head.Add("fault address: ").AddHex(reinterpret_cast<uintptr_t>(info->si_addr)).Add("\n");
    }
    head.Add("instruction pointer: ").AddHex(InstructionPointer(crash.machineContext)).Add("\n");
  }
  head.Add("process: ").AddDecimal(::getpid()).Add("\n");
  WriteText(fd, head.Text());

  WriteText(fd, "last log line: ");
  WriteText(fd, lastLogLine != nullptr ? lastLogLine : "");
  WriteText(fd, "\nbacktrace:\n");
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, fd);

  return ::close(fd) == 0;
}

}  // namespace tarn::platform

#endif  // __linux__
