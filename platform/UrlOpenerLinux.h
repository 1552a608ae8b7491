#pragma once
// Linux: the desktop's opener, xdg-open, started with the address or the
// document's absolute path as its one argument (no shell sees it). A thread
// of its own waits for each opener to end, reaps it and keeps its failure
// for TakeFailures: a desktop without a program for the document's type
// makes xdg-open end with a status other than 0, and a hidden opener would
// otherwise stay a defunct child and the failure untold.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/LogSink.h"
#include "platform/UrlOpener.h"

namespace tarn::platform {

class LinuxUrlOpener final : public UrlOpener {
 public:
  // opener: the program to start (a name looked up in PATH, or a path).
  explicit LinuxUrlOpener(LogSink log = {}, std::string opener = "xdg-open");
  // Stops the waiting thread; openers still running are reaped by a thread
  // of the process when they end, and their failures go untold.
  ~LinuxUrlOpener() override;
  LinuxUrlOpener(const LinuxUrlOpener&) = delete;
  LinuxUrlOpener& operator=(const LinuxUrlOpener&) = delete;

  bool OpenUrl(std::string_view url) override;
  bool OpenDocument(const std::filesystem::path& path) override;
  std::vector<Failure> TakeFailures() override;

 private:
  struct Child {
    pid_t pid = -1;
    std::string target;
    bool document = false;
  };

  bool Start(const std::string& argument, bool document);
  void WaitForChildren();
  // Reaps the children that have ended, keeping their failures; the
  // caller holds mMutex.
  void ReapEnded();

  LogSink mLog;
  std::string mOpener;
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Child> mChildren;  // started and not yet reaped
  std::vector<Failure> mFailures;
  bool mStopping = false;
  std::thread mWaiter;  // started with the first opener
};

}  // namespace tarn::platform
