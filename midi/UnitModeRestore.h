#pragma once
// Bringing the unit back to the mode it was in, from what it announces
// rather than from the presses sent: PLAY flips between single and
// performance mode, the SINGLE key and PLAY lead to single mode from
// anywhere. A bulk that may announce a mode but may as well be a late answer
// or a copy with the same bytes leaves the mode unknown unless it can only
// be the target or the mode last announced; an unknown mode is pressed from
// as any other. UI thread.

#include "patch/UnitMode.h"

namespace tarn {

class UnitModeRestore {
 public:
  static constexpr int kMaxPresses = 5;

  explicit UnitModeRestore(UnitMode target) : mTarget(target) {}

  // From now on what the unit announces counts (before, the job's own
  // presses move it); nothing announced yet.
  void Begin();
  // The unit announced mode (certain), or a bulk came that may announce it.
  void Announced(UnitMode mode, bool certain);

  enum class Press { kNone, kPlay, kSingleThenPlay };
  // What to press now to bring the unit to its target (counted as pressed:
  // the mode is unknown until the unit speaks); kNone when it is there or
  // the press limit was reached.
  Press Next();

  // The unit announced the target since the last press, and nothing since
  // put that in doubt.
  bool AtTarget() const { return mAnnounced == mTarget; }
  // The press limit was reached with the unit not heard in its target.
  bool GivenUp() const { return mGivenUp; }
  // The unit is back in its target: it said so within the press limit.
  bool Confirmed() const { return !mGivenUp && AtTarget(); }
  // The unit was last heard, over the presses, in the other mode.
  bool LastHeardElsewhere() const { return mLastAnnounced != UnitMode::kUnknown && mLastAnnounced != mTarget; }
  int Presses() const { return mPresses; }

 private:
  UnitMode mTarget;
  UnitMode mAnnounced = UnitMode::kUnknown;
  UnitMode mLastAnnounced = UnitMode::kUnknown;
  int mPresses = 0;
  bool mGivenUp = false;
};

}  // namespace tarn
