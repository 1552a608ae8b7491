#pragma once
// Linux: the desktop's opener, xdg-open, started with the address or the
// document's absolute path as its one argument (no shell sees it).

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/LogSink.h"
#include "platform/UrlOpener.h"

namespace tarn::platform {

class LinuxUrlOpener final : public UrlOpener {
 public:
  // opener: the program to start (a name looked up in PATH, or a path).
  explicit LinuxUrlOpener(LogSink log = {}, std::string opener = "xdg-open");
  // Reaps the openers that have ended; those still running are left to
  // the system.
  ~LinuxUrlOpener() override;

  bool OpenUrl(std::string_view url) override;
  bool OpenDocument(const std::filesystem::path& path) override;

 private:
  bool Start(const std::string& argument);
  void ReapFinished();

  LogSink mLog;
  std::string mOpener;
  std::mutex mChildrenMutex;
  std::vector<pid_t> mChildren;  // started and not yet reaped
};

}  // namespace tarn::platform
