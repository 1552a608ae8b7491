#include "app/PortLink.h"

namespace tarn::app {

void PortLink::Tried(bool connected, uint64_t arrival) {
  mState = State::kJoining;
  mTook = connected;
  mArrival = arrival;
  mRemoved = false;
}

PortLink::News PortLink::Look(bool listed, uint64_t arrival, bool connected, bool used,
                              std::chrono::steady_clock::time_point now) {
  // Until its owner joins it again (or closes it).
  if (mState == State::kGone) return News::kNone;
  if (listed && connected) {
    // Back within the while a removal takes to be known: nothing to tell.
    const News news = mState == State::kCut       ? (mRemoved ? News::kConnectedAgain : News::kNone)
                      : mState == State::kJoining ? News::kSeen
                                                  : News::kNone;
    mState = State::kJoined;
    mTook = true;
    mArrival = arrival;
    mRemoved = false;
    return news;
  }
  // Left as it was left: known removed once its port has stayed a while
  // (one that came into use anew went meanwhile).
  if (listed && mState == State::kCut) {
    if (mRemoved || Moved(arrival) || now - mCutAt < kRemovalSettles) return News::kNone;
    mRemoved = true;
    return News::kRemoved;
  }
  // Not seen joined yet: nothing lost.
  if (listed && mState == State::kJoining && !used) return News::kNone;
  // A connection that was there is not. The same port still there: someone
  // removed it, or its program is ending and takes the port next.
  if (listed && !Moved(arrival)) {
    mState = State::kCut;
    mCutAt = now;
    mRemoved = false;
    return News::kCut;
  }
  mState = State::kGone;
  return News::kPortWent;
}

}  // namespace tarn::app
