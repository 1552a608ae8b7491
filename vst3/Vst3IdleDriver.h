#pragma once
// Runs the plug-in's idle handler every 20 ms: on the host's run loop (its
// UI thread) when the host gives one, else on a thread of the plug-in.
// Linux has no process-wide UI loop, and a VST3 host hands its run loop
// only to some calls; the thread keeps host System Exclusive, the hardware
// link and the window-state saves going meanwhile. The tick is never run on
// two threads at once.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

class Vst3IdleDriver final : public Steinberg::Linux::ITimerHandler {
 public:
  static constexpr int kIntervalMs = 20;

  explicit Vst3IdleDriver(std::function<void()> tick);
  virtual ~Vst3IdleDriver();
  Vst3IdleDriver(const Vst3IdleDriver&) = delete;
  Vst3IdleDriver& operator=(const Vst3IdleDriver&) = delete;

  // Ticks from loop's timer (taking a reference), or from the own thread
  // when loop is null. Stops what ran before first.
  void Start(Steinberg::Linux::IRunLoop* loop);
  // No tick runs after this returns.
  void Stop();
  bool OnHostRunLoop() const { return mLoop != nullptr; }
  bool OnOwnThread() const { return mThread.joinable(); }

  // ITimerHandler (the host's run loop).
  void PLUGIN_API onTimer() override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  // The driver lives as long as its plug-in; the host's references only count.
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefCount; }

 private:
  void ThreadLoop();
  void Tick();

  std::function<void()> mTick;
  Steinberg::Linux::IRunLoop* mLoop = nullptr;
  std::thread mThread;
  std::mutex mWakeMutex;
  std::condition_variable mWake;
  bool mStopThread = false;
  std::atomic<Steinberg::uint32> mRefCount{1};
};

}  // namespace tarn::vst3
