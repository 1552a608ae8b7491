#pragma once
// The process-wide diagnostic log, "tarnwick.log" in the temporary folder.
// One call writes one time-stamped line; the first line of a process opens
// the file and keeps the previous process's log as "tarnwick-prev.log". A
// log that reaches its size limit moves there too and starts again, so that
// a process that logs without end never fills the disk.
// Never called from the render path: it takes a lock and touches the disk.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tarn {

class Logger {
 public:
  // The process's logger, created on first use.
  static Logger& Instance();

  static constexpr size_t kMaxFileBytes = 10 * 1024 * 1024;

  explicit Logger(size_t maxFileBytes = kMaxFileBytes) : mMaxFileBytes(maxFileBytes) {}
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Writes one line ("[hh:mm:ss.mmm] message\n"); the message is cut to
  // kMaxMessage characters. Opens the file first when needed; a line that
  // cannot be written is dropped and the next one tries to open again.
  void WriteLine(const char* message);

  // The full path of the open log file, empty while it is closed.
  std::string Path() const;

  // Called before the first line: this process writes beside a running
  // instance of the program, so its lines go at the end of that instance's
  // log, which is neither set aside nor started again, and each of them
  // says whose it is: "[hh:mm:ss.mmm] [whose] message" (whose cut to
  // kMaxWhose characters). Its lines never read as the running instance's,
  // and it never sets that log aside: past the size limit its lines are
  // dropped.
  void ShareTheRunningLog(const std::string& whose);

  static constexpr size_t kMaxMessage = 1023;
  static constexpr size_t kMaxWhose = 63;

 private:
  // Under mMutex. The previous log is set aside once per process (and again
  // at each size limit): an open that fails must not cost the previous
  // process's log on the next try.
  bool Open(bool setPreviousAside);

  mutable std::mutex mMutex;
  const size_t mMaxFileBytes;
  int mFd = -1;
  size_t mFileBytes = 0;
  bool mPreviousSetAside = false;
  std::string mPath;
  // "[whose] " in front of each line of a process that shares the log.
  std::string mWhose;
};

// Where the log is: the open file, else where its first line will open it.
std::string LogFilePath();

// The folder that holds the log and the crash dump: "TMPDIR" (where this
// system's programs keep their temporary files), else "TEMP", else "TMP",
// else the system's temporary folder; a variable set empty counts as unset.
// Ends with a separator.
std::string TempFolder();

// Formats the current local time as "%02d:%02d:%02d.%03lld".
void FormatLogTimestamp(char* buffer, size_t capacity);
// The same for a time in 100-nanosecond ticks since 1970.
void FormatLogTimestampFromTicks(int64_t ticks, char* buffer, size_t capacity);

// Appends one printf-style line to the process log.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether Log() writes its lines to the file; on unless turned off. Fuzz
// targets, which restore thousands of states a second, turn it off: each
// line is still formatted, so what it prints is still read, then dropped.
void SetLogLinesWritten(bool written);

}  // namespace tarn
