#pragma once
// The program's descriptors are not for the programs it starts (the web
// view's processes among them): those get what is passed to them on
// purpose and nothing else. Libraries that open descriptors without
// close-on-exec (JACK's client library: a client's sockets to its server)
// are followed by marking what they opened.

#include <vector>

namespace tarn::platform {

// Every descriptor of the process above the standard three is marked
// close-on-exec.
void MarkAllDescriptorsCloseOnExec();

// Notes the descriptors open at its creation; those opened meanwhile are
// marked close-on-exec when it goes.
class CloseOnExecForNewDescriptors {
 public:
  CloseOnExecForNewDescriptors();
  ~CloseOnExecForNewDescriptors();
  CloseOnExecForNewDescriptors(const CloseOnExecForNewDescriptors&) = delete;
  CloseOnExecForNewDescriptors& operator=(const CloseOnExecForNewDescriptors&) = delete;

 private:
  std::vector<int> mBefore;  // sorted
};

}  // namespace tarn::platform
