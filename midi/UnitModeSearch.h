#pragma once
// Learning which mode the unit is in, or bringing it into the mode a piece
// of work or the musician needs (from a mode the link holds or does not
// know). PLAY flips
// the unit between single and performance mode and the unit then says which
// mode it is in (its word). A word is taken only for the press it answers:
// the search presses again only once the last press's word has come or is
// known lost. When none came, the unit is asked for its SYS setup; it
// answers in order, so a setup with no word before it means that the press
// or its word was lost (which of the two cannot be told). Nothing is
// pressed before the unit has answered once (a mode the link holds was
// told by the unit), and a unit that falls silent
// after an odd number of presses gets one press more, so that a unit that
// still hears is left in the mode it was in. The search only decides; the
// link sends what it asks for. UI thread.

#include <cstdint>
#include <string>

#include "patch/UnitMode.h"

namespace tarn {

class UnitModeSearch {
 public:
  static constexpr int kMaxPresses = 6;
  // A press is held this long; its word is awaited this long after its
  // release; a press that a word calls for comes this long after it; and
  // the unit must say nothing else for this long once it is in the target,
  // and until the last press's word wait is over: a press that arrived
  // twice flips the unit twice, and its second word may come well after
  // its first.
  static constexpr int64_t kHoldMs = 60;
  static constexpr int64_t kWordWaitMs = 700;
  static constexpr int64_t kPressAgainMs = 150;
  static constexpr int64_t kSettleMs = 400;

  enum class Action { kNone, kAsk, kAskAgain, kPress, kRelease };
  enum class End {
    kNone,
    kFound,         // the mode the unit is in is known, and it is left there
    kReached,       // the unit is in the needed mode
    kNoAnswer,      // the unit did not answer the SYS setup request
    kNoWord,        // it answers, but said nothing after any of the presses
    kWouldNotStay,  // it answered the presses but never stayed in the target
  };

  // needed: the mode the work needs; unknown: learn the mode the unit is in
  // and leave it there. askWaitMs: how long an answer to the SYS setup
  // request is waited for, each of attempts times.
  UnitModeSearch(UnitMode needed, int64_t askWaitMs, int attempts);
  // Bringing the unit from current, the mode the link holds (unknown when
  // it holds none but has just heard the unit), into needed. The first
  // press goes at once unless askFirst: a word may still be on its way (the
  // unit's reaction to a system-level change of the link's), and the
  // answer to the SYS setup request comes after it.
  static UnitModeSearch Switch(UnitMode needed, UnitMode current, bool askFirst, int64_t askWaitMs, int attempts);

  // The mode needed changed; the presses so far count.
  void Retarget(UnitMode needed, int64_t nowMs);
  // A word may be on its way that answers none of the presses: the unit is
  // asked before the next press (nothing changes while a press is out).
  void AskBeforeNextPress();
  // The next press comes no sooner than this, unless a word calls for it.
  void PressNotBefore(int64_t ms);
  // How long each SYS setup request from now on waits for its answer.
  void SetAskWait(int64_t askWaitMs) { mAskWaitMs = askWaitMs; }

  // What to send now (the link sends it at once); kNone also once ended.
  Action Next(int64_t nowMs);
  // The unit said it is in this mode.
  void Word(UnitMode announced, int64_t nowMs);
  // The unit answered the last SYS setup request.
  void Answered(int64_t nowMs);

  End Ended() const { return mEnd; }
  // The mode the search brings the unit into (unknown until a search for
  // the unit's own mode has a word).
  UnitMode Target() const { return mTarget; }
  // What the unit last said; unknown after a word known lost.
  UnitMode Current() const { return mCurrent; }
  int Presses() const { return mPresses; }
  // A press is out without its release.
  bool KeyDown() const { return mStage == Stage::kKeyDown; }
  // A search for the unit's own mode told the mode the unit was in. When a
  // press's word was lost before that, whether the unit took the press
  // cannot be told: the target is then the mode the unit is in now, which
  // may not be the one it was found in.
  bool ModeItWasInKnown() const { return !mOriginUnknown; }
  // The editor's message for a search that ended without the mode the work
  // needs (empty otherwise).
  std::string Refusal() const;
  // The editor's note for a search that found the unit's mode but cannot
  // vouch that it is the mode the unit was in (a press or its word lost):
  // whatever the work then does, its result says so. Empty otherwise.
  std::string Caveat() const;
  // Presses whose word has neither come nor been known lost: words that may
  // still come after the search has ended (the press that evens the count
  // for a silent unit is always one).
  int WordsOwed() const { return (mLastPressAnswered ? 0 : 1) + (mClosing ? 1 : 0); }

 private:
  enum class Stage { kAskDue, kAsking, kPressDue, kKeyDown, kAwaitingWord, kSettling, kDone };

  // The last press's word has come or is known lost: settle when the unit
  // is in the target, else press again.
  void Decide(int64_t nowMs);
  void Finish(End end);

  UnitMode mNeeded;
  UnitMode mTarget;
  UnitMode mCurrent = UnitMode::kUnknown;
  int64_t mAskWaitMs;
  int mAttempts;
  Stage mStage = Stage::kAskDue;
  int64_t mDueMs = 0;
  int mAsks = 0;
  int mPresses = 0;
  int64_t mReleasedMs = 0;  // the last press's release
  bool mLastPressAnswered = true;  // its word came or is known lost
  bool mWordLost = false;
  bool mOriginUnknown = false;
  bool mClosing = false;  // the press that evens the count for a silent unit
  End mEnd = End::kNone;
};

}  // namespace tarn
