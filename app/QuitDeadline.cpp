#include "app/QuitDeadline.h"

#include <unistd.h>

#include "core/base/Log.h"

namespace tarn::app {

QuitDeadline::~QuitDeadline() { Stop(); }

void QuitDeadline::Start() {
  if (mThread.joinable()) return;
  mThread = std::thread([this] { Watch(); });
}

void QuitDeadline::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mStopped.notify_all();
  if (mThread.joinable()) mThread.join();
}

void QuitDeadline::Watch() {
  std::unique_lock<std::mutex> lock(mMutex);
  if (mStopped.wait_for(lock, mLimit, [this] { return mStop; })) return;
  Log("Standalone: the devices did not close within %lld s; ending without them (the files are written)",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(mLimit).count()));
  // The thread that closes them is stuck inside a device's library: no
  // destructor may run after it, nothing is left to write.
  ::_exit(0);
}

}  // namespace tarn::app
