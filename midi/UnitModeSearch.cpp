#include "midi/UnitModeSearch.h"

#include <algorithm>

namespace tarn {
namespace {

UnitMode Other(UnitMode mode) { return mode == UnitMode::kSingle ? UnitMode::kPerformance : UnitMode::kSingle; }

const char* Name(UnitMode mode) { return mode == UnitMode::kPerformance ? "performance" : "single"; }

}  // namespace

UnitModeSearch::UnitModeSearch(UnitMode needed, int64_t askWaitMs, int attempts)
    : mNeeded(needed), mTarget(needed), mAskWaitMs(askWaitMs), mAttempts(attempts) {}

UnitModeSearch UnitModeSearch::Switch(UnitMode needed, UnitMode current, bool askFirst, int64_t askWaitMs,
                                      int attempts) {
  UnitModeSearch search(needed, askWaitMs, attempts);
  search.mCurrent = current;
  if (!askFirst) search.mStage = Stage::kPressDue;
  return search;
}

void UnitModeSearch::Retarget(UnitMode needed, int64_t nowMs) {
  if (needed == UnitMode::kUnknown || mStage == Stage::kDone) return;
  mNeeded = mTarget = needed;
  // Settled in the mode needed before, or about to press for it: decide
  // again for the new one.
  if (mStage == Stage::kSettling || (mStage == Stage::kPressDue && mLastPressAnswered)) Decide(nowMs);
}

void UnitModeSearch::AskBeforeNextPress() {
  if (mStage == Stage::kPressDue) mStage = Stage::kAskDue;
}

void UnitModeSearch::PressNotBefore(int64_t ms) {
  if (mStage == Stage::kPressDue) mDueMs = std::max(mDueMs, ms);
}

UnitModeSearch::Action UnitModeSearch::Next(int64_t nowMs) {
  if (mStage == Stage::kDone || nowMs < mDueMs) return Action::kNone;
  switch (mStage) {
    case Stage::kAskDue:
      mStage = Stage::kAsking;
      mAsks = 1;
      mDueMs = nowMs + mAskWaitMs;
      return Action::kAsk;
    case Stage::kAsking:
      if (mAsks < mAttempts) {
        ++mAsks;
        mDueMs = nowMs + mAskWaitMs;
        return Action::kAskAgain;
      }
      // Silent. A unit that still hears is pressed back into the mode it
      // was in.
      if (mPresses % 2 == 0) {
        Finish(End::kNoAnswer);
        return Action::kNone;
      }
      mClosing = true;
      ++mPresses;
      mStage = Stage::kKeyDown;
      mDueMs = nowMs + kHoldMs;
      return Action::kPress;
    case Stage::kPressDue:
      if (mPresses >= kMaxPresses) {
        Finish(mCurrent != UnitMode::kUnknown ? End::kWouldNotStay : End::kNoWord);
        return Action::kNone;
      }
      ++mPresses;
      mLastPressAnswered = false;
      mStage = Stage::kKeyDown;
      mDueMs = nowMs + kHoldMs;
      return Action::kPress;
    case Stage::kKeyDown:
      mReleasedMs = nowMs;
      if (mClosing) {
        Finish(End::kNoAnswer);
      } else if (mLastPressAnswered) {
        Decide(nowMs);  // the word came while the key was down
      } else {
        mStage = Stage::kAwaitingWord;
        mDueMs = nowMs + kWordWaitMs;
      }
      return Action::kRelease;
    case Stage::kAwaitingWord:
      // No word: whether the unit still talks tells a lost press or word
      // from a unit fallen silent.
      mStage = Stage::kAsking;
      mAsks = 1;
      mDueMs = nowMs + mAskWaitMs;
      return Action::kAsk;
    case Stage::kSettling:
      Finish(mNeeded == UnitMode::kUnknown ? End::kFound : End::kReached);
      return Action::kNone;
    case Stage::kDone:
      break;
  }
  return Action::kNone;
}

void UnitModeSearch::Word(UnitMode announced, int64_t nowMs) {
  if (mStage == Stage::kDone || mClosing || announced == UnitMode::kUnknown) return;
  mCurrent = announced;
  const bool answersLastPress = !mLastPressAnswered;
  mLastPressAnswered = true;
  if (mTarget == UnitMode::kUnknown) {
    if (answersLastPress && mPresses == 1 && !mWordLost) {
      mTarget = Other(announced);  // the first press flipped it out of the mode it was in
    } else {
      // Said before any press, it is the mode the unit is in. After a press
      // whose word was lost, whether the unit took that press cannot be
      // told: it stays where it is now.
      mTarget = announced;
      mOriginUnknown = mPresses > 0;
    }
  }
  // A word that answers no press (the press arrived twice, or PLAY was
  // pressed on the unit) still tells where the unit is.
  if (mStage != Stage::kKeyDown) Decide(nowMs);
}

void UnitModeSearch::Answered(int64_t nowMs) {
  if (mStage != Stage::kAsking) return;
  if (!mLastPressAnswered) {
    // Nothing came before the setup: the press or its word was lost.
    mLastPressAnswered = true;
    mWordLost = true;
    mCurrent = UnitMode::kUnknown;
  }
  // Every word said before the answer has come: a unit in the target
  // already (as the link held) is not pressed.
  if (mTarget != UnitMode::kUnknown && mCurrent == mTarget) {
    Decide(nowMs);
    return;
  }
  mStage = Stage::kPressDue;
  mDueMs = nowMs;
}

void UnitModeSearch::Decide(int64_t nowMs) {
  if (mTarget != UnitMode::kUnknown && mCurrent == mTarget) {
    if (mStage != Stage::kSettling) {
      mStage = Stage::kSettling;
      mDueMs = nowMs + kSettleMs;
      if (mPresses > 0) mDueMs = std::max(mDueMs, mReleasedMs + kWordWaitMs);
    }
    return;
  }
  mStage = Stage::kPressDue;
  mDueMs = nowMs + kPressAgainMs;
}

void UnitModeSearch::Finish(End end) {
  mEnd = end;
  mStage = Stage::kDone;
}

std::string UnitModeSearch::Refusal() const {
  const std::string nothing = mNeeded == UnitMode::kUnknown ? "nothing was read" : "nothing was sent";
  const std::string mayHaveChanged = "The TX81Z's mode may have changed; check its display, then try again.";
  switch (mEnd) {
    case End::kNoAnswer:
      if (mPresses == 0) {
        return "The TX81Z does not answer, so " + nothing +
               ". Check that it is on, connected both ways and that Exclusive is on in its SYS setup, then try "
               "again.";
      }
      return "The TX81Z stopped answering while PLAY was pressed to learn its mode, so " + nothing +
             " and PLAY was pressed once more to take it back. " + mayHaveChanged;
    case End::kNoWord:
      return "The TX81Z did not say which mode it is in when PLAY was pressed, so " + nothing + ". " +
             mayHaveChanged;
    case End::kWouldNotStay:
      if (mNeeded == UnitMode::kUnknown) {
        return "The TX81Z did not stay in one mode when PLAY was pressed, so " + nothing + ". " + mayHaveChanged;
      }
      return std::string("The TX81Z did not stay in ") + Name(mNeeded) + " mode when PLAY was pressed, so " +
             nothing + ". " + mayHaveChanged;
    default:
      return "";
  }
}

std::string UnitModeSearch::Caveat() const {
  if (mEnd != End::kFound || !mOriginUnknown) return "";
  return "A PLAY press, or the TX81Z's word on it, was lost while its mode was learned, so whether it took that "
         "press cannot be told: the TX81Z's mode may have changed; check its display.";
}

}  // namespace tarn
