/*
 * Appends timestamped lines to a log file in the temporary folder through one Logger, opened on
 * the first line under its mutex. The first open moves the previous log aside to
 * tarnwick-prev.log, and the owner rotates the same way when a line would pass mMaxFileBytes. A
 * process that called ShareTheRunningLog prefixes its lines with its name and drops what does not
 * fit. SetLogLinesWritten turns writing off process-wide.
 */
#include "core/base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarn {

namespace {

std::atomic<bool> gLinesWritten{true};

// The temporary folder may be shared between users: a planted symbolic link
// or a folder in the log's place must not make us write somewhere else.
bool IsMissingOrRegularFile(const std::string& path) {
  struct stat info {};
  // Any lstat failure counts as missing; the open below, with O_NOFOLLOW and the fstat check,
  // still guards a name that appears in between.
  if (lstat(path.c_str(), &info) != 0) return true;
  return S_ISREG(info.st_mode);
}

size_t WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(fd, data + done, size - done);
    // A zero or negative write ends the loop, and only the bytes actually written are added to
    // mFileBytes.
    if (written <= 0) break;  // write errors are ignored
    done += static_cast<size_t>(written);
  }
  return done;
}

}  // namespace

Logger& Logger::Instance() {
  static Logger instance;
  return instance;
}

Logger::~Logger() {
  if (mFd >= 0) ::close(mFd);
}

std::string Logger::Path() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mFd >= 0 ? mPath : std::string();
}

void Logger::ShareTheRunningLog(const std::string& whose) {
  std::lock_guard<std::mutex> lock(mMutex);
  // Marked as set aside so that this process's first open never renames the running instance's
  // log.
  mPreviousSetAside = true;
  mWhose.assign(1, '[');
  // The name is cut to kMaxWhose bytes, which the line buffer in WriteLine leaves room for.
  mWhose.append(whose, 0, kMaxWhose);
  mWhose.append("] ");
}

std::string LogFilePath() {
  std::string open = Logger::Instance().Path();
  return open.empty() ? TempFolder() + "tarnwick.log" : open;
}

std::string TempFolder() {
  const char* folder = nullptr;
  for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) {
    folder = std::getenv(variable);
    if (folder != nullptr && *folder != '\0') break;
  }
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  std::string result(folder);
  // result is never empty here, since an empty variable falls through to /tmp.
  if (result.back() != '/') result += '/';
  return result;
}

bool Logger::Open(bool setPreviousAside) {
  const std::string folder = TempFolder();
  const std::string path = folder + "tarnwick.log";
  const std::string previous = folder + "tarnwick-prev.log";

  if (!IsMissingOrRegularFile(path) || !IsMissingOrRegularFile(previous)) return false;
  if (setPreviousAside) {
    ::unlink(previous.c_str());
    ::rename(path.c_str(), previous.c_str());
    mPreviousSetAside = true;
  }

  // Appending: a later try after a failed open keeps what is there.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  mFd = fd;
  mPath = path;
  mFileBytes = static_cast<size_t>(info.st_size);

  char stamp[64];
  FormatLogTimestamp(stamp, sizeof(stamp));
  std::string banner = std::string("[") + stamp + "] " + mWhose + "===== Tarnwick logger opened (" + mPath + ") =====\n";
  mFileBytes += WriteAll(mFd, banner.data(), banner.size());
  return true;
}

void Logger::WriteLine(const char* message) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mFd < 0 && !Open(!mPreviousSetAside)) return;

  char line[kMaxMessage + kMaxWhose + 80];
  char stamp[64];
  FormatLogTimestamp(stamp, sizeof(stamp));
  // %.1023s caps the message at 1023 bytes; snprintf returns the length before truncation, hence
  // the min below.
  int length = std::snprintf(line, sizeof(line), "[%s] %s%.1023s\n", stamp, mWhose.c_str(), message);
  if (length < 0) return;
  const size_t size = std::min(static_cast<size_t>(length), sizeof(line) - 1);
  // With 10 bytes left and a 40-byte line, the owner closes the file, moves it aside and reopens
  // an empty one before writing.
  if (mFileBytes + size > mMaxFileBytes) {
    // The running instance's log is its own to set aside: a process beside
    // it drops what does not fit.
    if (!mWhose.empty()) return;
    ::close(mFd);
    mFd = -1;
    if (!Open(true)) return;
  }
  mFileBytes += WriteAll(mFd, line, size);
}

void FormatLogTimestampFromTicks(int64_t ticks, char* buffer, size_t capacity) {
  // Ticks count 100 ns each: 12,345,678 ticks give 1 second, and 1234 minus 1000 gives 234
  // milliseconds.
  const int64_t seconds = ticks / 10000000;
  const long long milliseconds = ticks / 10000 - seconds * 1000;
  const time_t when = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&when, &local);
  std::snprintf(buffer, capacity, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
}

void FormatLogTimestamp(char* buffer, size_t capacity) {
  using namespace std::chrono;
  const int64_t ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  FormatLogTimestampFromTicks(ticks, buffer, capacity);
}

void Log(const char* format, ...) {
  char message[Logger::kMaxMessage + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  // The message is formatted even when lines are off; only the write is skipped.
  if (gLinesWritten.load(std::memory_order_relaxed)) Logger::Instance().WriteLine(message);
}

void SetLogLinesWritten(bool written) { gLinesWritten.store(written, std::memory_order_relaxed); }

}  // namespace tarn
