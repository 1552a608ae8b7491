/*
 * Finds the process's descriptors through /proc/self/fd and marks them close-on-exec, either all
 * of them at once or only those opened during a guard object's lifetime.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/CloseOnExec.h"

namespace tarn::platform {

namespace {

// The process's descriptors above the standard three, sorted.
std::vector<int> OpenDescriptors() {
  std::vector<int> descriptors;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return descriptors;
  // The directory stream's own descriptor is listed too; it is skipped because closedir closes it.
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // This skips ".", "..", any non-numeric name and the standard three.
    if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == own) continue;
    descriptors.push_back(static_cast<int>(fd));
  }
  ::closedir(folder);
  // The list is sorted so that the destructor can use binary_search.
  std::sort(descriptors.begin(), descriptors.end());
  return descriptors;
}

void MarkCloseOnExec(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // Other descriptor flags are kept, and a descriptor already marked is left untouched.
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

void MarkAllDescriptorsCloseOnExec() {
  // One close_range call marks every descriptor from 3 up; if that call fails, each listed
  // descriptor is marked one by one.
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd : OpenDescriptors()) MarkCloseOnExec(fd);
}

CloseOnExecForNewDescriptors::CloseOnExecForNewDescriptors() : mBefore(OpenDescriptors()) {}

CloseOnExecForNewDescriptors::~CloseOnExecForNewDescriptors() {
  for (int fd : OpenDescriptors()) {
    // A number that was open at construction is skipped even if it was closed and reused in the
    // meantime.
    if (!std::binary_search(mBefore.begin(), mBefore.end(), fd)) MarkCloseOnExec(fd);
  }
}

}  // namespace tarn::platform
