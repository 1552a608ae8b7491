#include "midi/UnitModeWait.h"

#include <utility>

namespace tarn {

bool UnitModeWait::WaitFor(UnitMode needed, const std::string& what, Proceed proceed, Refuse refuse) {
  if (mWaiting) {
    // One at a time: the link is learning the mode for the work before.
    refuse(kModeNotLearned);
    return true;
  }
  const HardwareLink& link = mLink;
  const UnitMode mode = link.Mode();
  if ((mode != UnitMode::kUnknown && (needed == UnitMode::kUnknown || mode == needed)) ||
      link.ModeSwitch() != nullptr || link.ProbeRunning() || link.ProbeReplyPending() || link.DumpJobActive() ||
      !link.HearsUnit()) {
    return false;
  }
  mLink.LearnUnitMode(needed, what);
  mWaiting = Work{needed, std::move(proceed), std::move(refuse)};
  return true;
}

void UnitModeWait::Step() {
  if (!mWaiting || mLink.ModeSwitch() != nullptr) return;
  Work waiting = std::move(*mWaiting);
  mWaiting.reset();
  const UnitMode mode = mLink.Mode();
  if (mLink.UnitModeFound() && mode != UnitMode::kUnknown &&
      (waiting.needed == UnitMode::kUnknown || mode == waiting.needed)) {
    mCaveat = mLink.ModeSearchCaveat();
    waiting.proceed();
    mCaveat.clear();
    return;
  }
  // The search says why; ended by something else, the link is busy.
  const std::string& refusal = mLink.ModeSearchRefusal();
  waiting.refuse(refusal.empty() ? std::string(kModeNotLearned) : refusal);
}

}  // namespace tarn
