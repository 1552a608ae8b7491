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

QueuedEditResult PerformancePlayback::ApplyEdit(const PerformanceEdit& edit) {
  return ApplyQueuedEditOnAudio(edit, mActive, mEnabled, mGeneration, mEngine);
}

}  // namespace tarn
