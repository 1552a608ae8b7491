/*
 * Begin clears what was heard. Announced stores certain words and forgets doubtful ones that name
 * neither the target nor the mode now believed. Next chooses a press until the target is announced
 * or five presses are used.
 */
#include "midi/UnitModeRestore.h"

namespace tarn {

void UnitModeRestore::Begin() { mAnnounced = mLastAnnounced = UnitMode::kUnknown; }

void UnitModeRestore::Announced(UnitMode mode, bool certain) {
  if (mode == UnitMode::kUnknown) return;
  if (certain) {
    mAnnounced = mLastAnnounced = mode;
    return;
  }
  // Harmless when it can only say what is already believed or wanted.
  if (mode != mTarget && mode != mAnnounced) mAnnounced = UnitMode::kUnknown;
}

UnitModeRestore::Press UnitModeRestore::Next() {
  if (AtTarget()) return Press::kNone;
  if (mPresses >= kMaxPresses) {
    mGivenUp = true;
    return Press::kNone;
  }
  const Press press =
      mTarget == UnitMode::kSingle && mAnnounced == UnitMode::kUnknown ? Press::kSingleThenPlay : Press::kPlay;
  mPresses += 1;
  // The press leaves the mode unknown until the unit speaks again.
  mAnnounced = UnitMode::kUnknown;
  return press;
}

}  // namespace tarn
