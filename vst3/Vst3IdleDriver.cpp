/*
 * Runs a tick callback every kIntervalMs, either from a host run loop's timer or from a thread of
 * its own. Start picks the source, and Stop tears down whichever source is running. The thread and
 * Stop share mStopThread under mWakeMutex.
 */
#include "vst3/Vst3IdleDriver.h"

#include <chrono>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"

namespace tarn::vst3 {

using namespace Steinberg;

Vst3IdleDriver::Vst3IdleDriver(std::function<void()> tick) : mTick(std::move(tick)) {}

Vst3IdleDriver::~Vst3IdleDriver() { Stop(); }

void Vst3IdleDriver::Start(Linux::IRunLoop* loop) {
  // Stopping first means a restart never leaves the old timer and a thread running side by side.
  Stop();
  if (loop != nullptr && loop->registerTimer(this, kIntervalMs) == kResultOk) {
    // The reference keeps the loop alive until Stop releases it.
    loop->addRef();
    mLoop = loop;
    return;
  }
  Log("Vst3: no host run loop, the idle timer runs on a plug-in thread");
  {
    const std::lock_guard<std::mutex> lock(mWakeMutex);
    // An earlier Stop left the flag true, so it is cleared before the new thread starts.
    mStopThread = false;
  }
  mThread = std::thread([this] { ThreadLoop(); });
}

void Vst3IdleDriver::Stop() {
  if (mLoop != nullptr) {
    mLoop->unregisterTimer(this);
    mLoop->release();
    mLoop = nullptr;
  }
  if (mThread.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mWakeMutex);
      // The flag is set under the mutex so the waiting thread cannot miss the wake-up.
      mStopThread = true;
    }
    mWake.notify_all();
    mThread.join();
  }
}

void PLUGIN_API Vst3IdleDriver::onTimer() {
  // A timer call that arrives after Stop has cleared mLoop is ignored.
  if (mLoop != nullptr) Tick();
}

void Vst3IdleDriver::Tick() {
  // Called from the host's run loop or our own thread: what the tick
  // throws ends that tick only.
  GuardedEntry("Vst3: idle tick", mTick);
}

tresult PLUGIN_API Vst3IdleDriver::queryInterface(const TUID interfaceId, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid) || FUnknownPrivate::iidEqual(interfaceId, Linux::ITimerHandler::iid)) {
    addRef();
    *obj = static_cast<Linux::ITimerHandler*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void Vst3IdleDriver::ThreadLoop() {
  std::unique_lock<std::mutex> lock(mWakeMutex);
  // wait_for returns false on timeout, which runs a tick, and true once stop is set. The lock is
  // dropped during the tick so that Stop can set the flag meanwhile.
  while (!mWake.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return mStopThread; })) {
    lock.unlock();
    Tick();
    lock.lock();
  }
}

}  // namespace tarn::vst3
