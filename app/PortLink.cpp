#include "app/PortLink.h"

namespace tarn::app {

void PortLink::Tried(bool connected, uint64_t arrival) {
  mState = State::kJoining;
  mTook = connected;
  mArrival = arrival;
}

PortLink::News PortLink::Look(bool listed, uint64_t arrival, bool connected, bool used) {
  // Until its owner joins it again (or closes it).
  if (mState == State::kGone) return News::kNone;
  if (listed && connected) {
    const News news = mState == State::kCut       ? News::kConnectedAgain
                      : mState == State::kJoining ? News::kSeen
                                                  : News::kNone;
    mState = State::kJoined;
    mTook = true;
    mArrival = arrival;
    return news;
  }
  // Nothing lost: left as it was left, or not seen joined yet.
  if (listed && (mState == State::kCut || (mState == State::kJoining && !used))) return News::kNone;
  // A connection that was there is not. The same port still there: someone
  // removed it.
  if (listed && !Moved(arrival)) {
    mState = State::kCut;
    return News::kCut;
  }
  mState = State::kGone;
  return News::kPortWent;
}

}  // namespace tarn::app
