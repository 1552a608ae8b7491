#include "core/engine/PerformancePlayback.h"

namespace tarn {

bool PerformancePlayback::Load(const PublishedPerformance& published) {
  mActive = published.performance;
  mGeneration = published.generation;
  mEnabled = published.enabled;
  mEngine.Reset();
  mPlaying = mEnabled && mEngine.Configure(mActive);
  return mPlaying;
}

void PerformancePlayback::SetChipCount(int chips) {
  if (mEngine.UsesChips(chips)) return;
  if (!mEnabled) {
    mEngine.TakeChipCount(chips);
    return;
  }
  // The chips just reset get the loaded part table again, with the chip
  // LFOs set up afresh so that the Performance's LFOs keep sounding.
  mEngine.Reset();
  mEngine.SetChipCount(chips);
}

QueuedEditResult PerformancePlayback::ApplyEdit(const PerformanceEdit& edit) {
  return ApplyQueuedEditOnAudio(edit, mActive, mEnabled, mGeneration, mEngine);
}

}  // namespace tarn
