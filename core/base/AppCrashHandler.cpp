/*
 * Fixes everything a crash report needs once, at installation, so that the report itself only
 * formats into fixed buffers and makes plain system calls. InstallAppCrashHandler stores the dump
 * path, the log path and the local UTC offset in static storage, then routes the platform's fatal
 * hooks and std::terminate to WriteCrashReport. The first report reads the last line of the log,
 * writes the dump with that line and appends a time-stamped FATAL line to the log file. The atomic
 * flag lets only that first report run. The terminate handler turns the active exception into a
 * message, reports it and aborts.
 */
#include "core/base/AppCrashHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "core/base/Log.h"
#include "platform/CrashHandlerText.h"

namespace tarn {

namespace {

constexpr const char* kVersion = "1.0.0";
// Paths longer than 4095 bytes are cut short by CopyPath, which always leaves room for the
// terminator.
constexpr size_t kPathCapacity = 4096;

// Everything the report needs is fixed at installation, so that the report
// itself neither allocates nor reads the environment.
char gDumpPath[kPathCapacity];
char gLogPath[kPathCapacity];
long gUtcOffsetSeconds = 0;
// Set by the first report; every later report, from any thread, returns at once.
std::atomic_flag gReported = ATOMIC_FLAG_INIT;

void CopyPath(char* target, const std::string& path) {
  const size_t length = std::min(path.size(), kPathCapacity - 1);
  std::memcpy(target, path.data(), length);
  target[length] = '\0';
}

// Reads the end of the log and copies its last line into line.
void ReadLastLogLine(char* line, size_t capacity) {
  line[0] = '\0';
  const int fd = ::open(gLogPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char tail[4096];
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // Only the last 4096 bytes are read; a 10000-byte log, for example, is read from offset 5904.
  const off_t from = size > static_cast<off_t>(sizeof(tail)) ? size - static_cast<off_t>(sizeof(tail)) : 0;
  ssize_t got = -1;
  if (size > 0 && ::lseek(fd, from, SEEK_SET) == from) got = ::read(fd, tail, sizeof(tail));
  ::close(fd);
  // An empty or missing log, a failed seek or a failed read leaves line empty.
  if (got <= 0) return;
  const char* start = nullptr;
  // Capped at capacity - 1 so that the terminator always fits.
  const size_t length = std::min(LastTextLine(tail, static_cast<size_t>(got), &start), capacity - 1);
  if (length > 0) std::memcpy(line, start, length);
  line[length] = '\0';
}

// The log's time stamp, from the wall clock and the local time offset taken
// at installation (localtime_r is not allowed here).
void AddTimestamp(platform::SignalSafeText<kPathCapacity + 1200>& text) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // Counts in 100 ns ticks; with tv_nsec 123456789 the tick remainder is 1234567, and ticks /
  // 10000 - seconds * 1000 gives 123 ms.
  const long long ticks = static_cast<long long>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
  const long long seconds = ticks / 10000000;
  const long long milliseconds = ticks / 10000 - seconds * 1000;
  // C++ % keeps the dividend's sign, so a negative sum is moved back into 0..86399; 3725 seconds
  // into the day prints hours 1, minutes 2, seconds 5.
  long long local = (seconds + gUtcOffsetSeconds) % 86400;
  if (local < 0) local += 86400;
  text.AddDecimal(local / 3600, 2).AddChar(':').AddDecimal(local / 60 % 60, 2).AddChar(':').AddDecimal(local % 60, 2);
  text.AddChar('.').AddDecimal(milliseconds, 3);
}

void AppendFatalLine(const char* message) {
  platform::SignalSafeText<kPathCapacity + 1200> line;
  line.AddChar('[');
  AddTimestamp(line);
  line.Add("] FATAL: ").Add(message).Add(" (dump: ").Add(gDumpPath).Add(")\n");
  // O_APPEND puts the line at the end even while the logger is writing; O_NOFOLLOW refuses a
  // symbolic link at the log path.
  const int fd = ::open(gLogPath, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no log: the line is lost, the dump is not
  const char* data = line.Text();
  size_t left = line.Size();
  // write may take only part of the line; the loop resumes after what was written and stops on an
  // error or a zero return.
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<size_t>(written);
  }
  ::close(fd);
}

[[noreturn]] void CrashTerminateHandler() {
  platform::SignalSafeText<512> message;
  // Non-null only when terminate was reached while an exception was being handled.
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message.Add("std::terminate \xE2\x80\x94 uncaught exception: ").Add(error.what(), 255);
    } catch (...) {
      message.Add("std::terminate \xE2\x80\x94 uncaught non-std exception");
    }
  } else {
    message.Add("std::terminate (no active exception)");
  }
  platform::CrashInfo crash;
  crash.message = message.Text();
  // Reported before abort; if the abort reaches WriteCrashReport again, gReported stops the second
  // report.
  WriteCrashReport(crash);
  std::abort();
}

}  // namespace

std::string TempFilePath(const std::string& name) { return TempFolder() + name; }

// Example: "a\nbc\n\n" of size 6 is trimmed to 4, begin walks back to 2, start points at "bc" and
// 2 is returned.
size_t LastTextLine(const char* text, size_t size, const char** start) {
  while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) --size;
  size_t begin = size;
  while (begin > 0 && text[begin - 1] != '\n') --begin;
  *start = text + begin;
  return size - begin;
}

void WriteCrashReport(const platform::CrashInfo& crash) {
  if (gReported.test_and_set()) return;
  char lastLine[Logger::kMaxMessage + 80];
  ReadLastLogLine(lastLine, sizeof(lastLine));
  // The dump is written before the log line, so when the log cannot be opened only the line is
  // lost.
  platform::WriteCrashDump(gDumpPath, crash, lastLine);
  AppendFatalLine(crash.message);
}

void InstallAppCrashHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string dumpPath = TempFilePath(kCrashDumpFileName);
    CopyPath(gDumpPath, dumpPath);
    CopyPath(gLogPath, TempFilePath("tarnwick.log"));
    const time_t now = time(nullptr);
    struct tm local {};
    // The offset is taken here because localtime_r may not run inside the report; if it fails, the
    // offset stays 0 and the time stamps are UTC.
    if (localtime_r(&now, &local) != nullptr) gUtcOffsetSeconds = local.tm_gmtoff;

    // The hooks are installed only after the paths and the offset are set, so a report never sees
    // them empty.
    platform::InstallCrashHooks(WriteCrashReport);
    std::set_terminate(CrashTerminateHandler);

    Log("AppCrashHandler installed (v%s, dump: %s)", kVersion, dumpPath.c_str());
    // The log may have been opened before the temporary folder changed; the report appends
    // to the file the log really writes.
    const std::string logPath = Logger::Instance().Path();
    // An empty path keeps the log path taken from the temporary folder.
    if (!logPath.empty()) CopyPath(gLogPath, logPath);
  });
}

}  // namespace tarn
