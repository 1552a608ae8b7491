#pragma once
// The frame a small host gives an editor view: it resizes the host's window
// when the view asks (and tells the view), and it is the host's run loop
// (Linux::IRunLoop), served by Pump() on the test's thread with poll(),
// as a host's UI thread would serve it.

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "vst3/Vst3Sdk.h"

namespace tarn::test::vst3host {

class HostFrame final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
 public:
  // Resizes the host's window to the view's new size; false refuses it.
  using ResizeWindow = std::function<bool(int width, int height)>;

  explicit HostFrame(ResizeWindow resize) : mResize(std::move(resize)) {}

  // FUnknown (the test owns the frame; references only count).
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefs; }
  Steinberg::uint32 PLUGIN_API release() override { return --mRefs; }

  // IPlugFrame.
  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

  // Linux::IRunLoop.
  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override;
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override;
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

  // Serves the loop for up to ms milliseconds: readable descriptors and
  // due timers call their handlers.
  void Pump(int ms);
  // Serves the loop until done() or timeoutMs; false when the time ran out.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
  int EventHandlers() const { return static_cast<int>(mHandlers.size()); }
  int Timers() const { return static_cast<int>(mTimers.size()); }
  const std::vector<Steinberg::ViewRect>& Requests() const { return mRequests; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Steinberg::Linux::TimerInterval interval;
    Clock::time_point next;
  };

  ResizeWindow mResize;
  unsigned mRefs = 1;
  std::map<Steinberg::Linux::IEventHandler*, int> mHandlers;
  std::map<Steinberg::Linux::ITimerHandler*, Timer> mTimers;
  std::vector<Steinberg::ViewRect> mRequests;
};

}  // namespace tarn::test::vst3host
