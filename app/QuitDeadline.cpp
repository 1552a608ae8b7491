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
  Log("Standalone: %s within %lld s; %s", mWhat.c_str(),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(mLimit).count()), mEnding.c_str());
  // The thread that should end the program is stuck inside a device's
  // library: no destructor may run after it, nothing is left to write.
  ::_exit(0);
}

}  // namespace tarn::app
