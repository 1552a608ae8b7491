/*
 * Implements the test host's frame, which holds two kinds of state. resizeView records each
 * requested size, hands it to the resize callback, and tells the view only when the callback
 * accepts. The register and unregister calls fill two maps, one from event handler to descriptor
 * and one from timer handler to interval and next due time. Pump serves both maps: it polls the
 * descriptors until the next timer or the pump's end, calls the handlers of readable ones, then
 * fires due timers. PumpUntil repeats 10 ms pumps until its condition holds.
 */
#include "tests/vst3/editor/HostFrame.h"

#include <poll.h>

#include <algorithm>

namespace tarn::test::vst3host {

using namespace Steinberg;

tresult PLUGIN_API HostFrame::queryInterface(const TUID iid, void** obj) {
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
    *obj = static_cast<IPlugFrame*>(this);
  } else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  // Each interface handed out counts a reference, which the caller gives back with release().
  addRef();
  return kResultOk;
}

tresult PLUGIN_API HostFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (view == nullptr || newSize == nullptr) return kInvalidArgument;
  // Recorded before the callback runs, so refused sizes show in Requests() too.
  mRequests.push_back(*newSize);
  // A refused size returns kResultFalse without calling onSize, so the view keeps its old size.
  if (!mResize(newSize->getWidth(), newSize->getHeight())) return kResultFalse;
  return view->onSize(newSize);
}

tresult PLUGIN_API HostFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (handler == nullptr || fd < 0) return kInvalidArgument;
  // Registering a handler again replaces its descriptor, so each handler watches one descriptor.
  mHandlers[handler] = fd;
  return kResultOk;
}

tresult PLUGIN_API HostFrame::unregisterEventHandler(Linux::IEventHandler* handler) {
  return mHandlers.erase(handler) == 1 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API HostFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
  if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
  // The first call comes one interval after registering, and registering again restarts that wait.
  mTimers[handler] = {milliseconds, Clock::now() + std::chrono::milliseconds(milliseconds)};
  return kResultOk;
}

tresult PLUGIN_API HostFrame::unregisterTimer(Linux::ITimerHandler* handler) {
  return mTimers.erase(handler) == 1 ? kResultOk : kInvalidArgument;
}

bool HostFrame::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // done() is checked before the clock, so a condition already true succeeds even with a timeout
    // of 0.
    if (Clock::now() > end) return false;
    Pump(10);
  }
  return true;
}

void HostFrame::Pump(int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = end;
    // The poll wakes at the earliest due timer: with 10 ms left and a timer due in 3 ms, it waits
    // 3 ms.
    for (const auto& [handler, timer] : mTimers) wake = std::min(wake, timer.next);
    std::vector<pollfd> fds;
    std::vector<Linux::IEventHandler*> owners;
    for (const auto& [handler, fd] : mHandlers) {
      fds.push_back({fd, POLLIN, 0});
      owners.push_back(handler);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    // With no handlers, poll gets no descriptors and only sleeps until the wake time; a timer
    // already overdue gives a wait of 0.
    poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(wait, 0)));
    // Handlers may unregister themselves or others while called.
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // owners is a snapshot, so a handler that an earlier call in this round unregistered is
      // skipped.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && mHandlers.count(owners[i]) != 0) {
        owners[i]->onFDIsSet(fds[i].fd);
      }
    }
    std::vector<Linux::ITimerHandler*> due;
    for (auto& [handler, timer] : mTimers) {
      if (Clock::now() >= timer.next) {
        // The next time counts from now, so intervals missed while busy fire once, not once each.
        timer.next = Clock::now() + std::chrono::milliseconds(timer.interval);
        due.push_back(handler);
      }
    }
    for (Linux::ITimerHandler* handler : due) {
      if (mTimers.count(handler) != 0) handler->onTimer();
    }
    // A pump runs as many poll rounds as fit in ms before it returns.
    if (Clock::now() >= end) return;
  }
}

}  // namespace tarn::test::vst3host
