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
  if (link.Mode() != UnitMode::kUnknown || link.ModeSwitch() != nullptr || link.ProbeRunning() ||
      link.ProbeReplyPending() || link.DumpJobActive() || !link.HearsUnit()) {
    return false;
  }
  if (needed == UnitMode::kUnknown) {
    mLink.FindUnitMode(what);
  } else {
    mLink.EnsureUnitMode(needed, {}, what);
  }
  mWaiting = Work{needed, std::move(proceed), std::move(refuse)};
  return true;
}

void UnitModeWait::Step() {
  if (!mWaiting || mLink.ModeSwitch() != nullptr) return;
  Work waiting = std::move(*mWaiting);
  mWaiting.reset();
  const UnitMode mode = mLink.Mode();
  if (waiting.needed == UnitMode::kUnknown ? mLink.UnitModeFound() && mode != UnitMode::kUnknown
                                           : mode == waiting.needed) {
    waiting.proceed();
    return;
  }
  waiting.refuse(waiting.needed == UnitMode::kUnknown
                     ? std::string(kModeNotLearned)
                     : std::string("The TX81Z did not stay in ") + UnitModeName(waiting.needed) +
                           " mode when PLAY was pressed, so nothing was sent. Try again.");
}

}  // namespace tarn
