// The search for the unit's mode against a unit at the far end of a wire:
// what it presses and asks, and how it ends, for a unit that answers at
// once or a second late, that loses a press or a word, that falls silent,
// that never says its mode, that takes every press twice, or one press
// twice with its second word late. It never takes a word for a press it
// does not answer, and a unit that cannot be heard is left as it was.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "midi/UnitModeSearch.h"

namespace tarn {
namespace {

using Action = UnitModeSearch::Action;
using End = UnitModeSearch::End;

constexpr int64_t kAskWaitMs = 2100;
constexpr int kAttempts = 3;

// A unit that flips its mode on each PLAY press it hears and then says its
// mode, and answers a SYS setup request; its words and answers leave in
// order, delayMs after what they answer.
struct UnitOnAWire {
  UnitMode mode = UnitMode::kSingle;
  int64_t delayMs = 20;
  bool deaf = false;       // hears nothing
  bool mute = false;       // says nothing (from the start)
  int saysLeft = -1;       // says this many words and answers, then nothing more (-1: no end)
  bool silentOnPresses = false;  // never says its mode
  bool flipsTwice = false;       // takes each press twice
  int losePress = 0;             // this press (1 the first) is lost on the way
  int loseWord = 0;              // the word on this press is lost on the way back
  // This press arrives twice, its second copy this long after the first.
  int doubledPress = 0;
  int64_t secondCopyAfterMs = 0;
  int presses = 0;
  int asks = 0;
  std::deque<int64_t> secondCopies;  // when they arrive

  struct Said {
    int64_t atMs;
    bool word;
    UnitMode mode;
  };
  std::deque<Said> onTheWire;

  void Say(int64_t atMs, bool word, UnitMode said) {
    if (mute || saysLeft == 0) return;
    if (saysLeft > 0) --saysLeft;
    const int64_t at = onTheWire.empty() ? atMs : std::max(atMs, onTheWire.back().atMs);
    onTheWire.push_back({at, word, said});
  }
  void Press(int64_t nowMs) {
    ++presses;
    if (deaf || presses == losePress) return;
    if (presses == doubledPress) secondCopies.push_back(nowMs + secondCopyAfterMs);
    for (int flip = 0; flip < (flipsTwice ? 2 : 1); ++flip) Flip(nowMs, presses != loseWord);
  }
  void Flip(int64_t nowMs, bool says) {
    mode = mode == UnitMode::kSingle ? UnitMode::kPerformance : UnitMode::kSingle;
    if (!silentOnPresses && says) Say(nowMs + delayMs, true, mode);
  }
  // Second copies of a press whose time has come.
  void Hear(int64_t nowMs) {
    for (; !secondCopies.empty() && secondCopies.front() <= nowMs; secondCopies.pop_front()) Flip(nowMs, true);
  }
  void Ask(int64_t nowMs) {
    ++asks;
    if (deaf) return;
    Say(nowMs + delayMs, false, UnitMode::kUnknown);
  }
};

struct Outcome {
  End end = End::kNone;
  int presses = 0;
  UnitMode unitMode = UnitMode::kUnknown;  // where the unit is at the end
  UnitMode current = UnitMode::kUnknown;   // what the search holds
  bool modeItWasInKnown = true;
  std::string refusal;
  std::string caveat;
  int wordsOwed = 0;
};

Outcome Drive(UnitModeSearch search, UnitOnAWire& unit, int64_t* endedAtMs = nullptr) {
  int64_t now = 0;
  for (; now < 60000 && search.Ended() == End::kNone; now += 10) {
    unit.Hear(now);
    while (!unit.onTheWire.empty() && unit.onTheWire.front().atMs <= now) {
      const UnitOnAWire::Said said = unit.onTheWire.front();
      unit.onTheWire.pop_front();
      if (said.word) {
        search.Word(said.mode, now);
      } else {
        search.Answered(now);
      }
    }
    switch (search.Next(now)) {
      case Action::kAsk:
      case Action::kAskAgain: unit.Ask(now); break;
      case Action::kPress: unit.Press(now); break;
      default: break;
    }
  }
  if (endedAtMs != nullptr) *endedAtMs = now;
  // What the unit still does with its second copies.
  for (const int64_t end = now + 5000; now < end; now += 10) unit.Hear(now);
  return {search.Ended(), search.Presses(), unit.mode, search.Current(), search.ModeItWasInKnown(),
          search.Refusal(), search.Caveat(), search.WordsOwed()};
}

Outcome Search(UnitMode needed, UnitOnAWire& unit, int64_t* endedAtMs = nullptr) {
  return Drive(UnitModeSearch(needed, kAskWaitMs, kAttempts), unit, endedAtMs);
}

TEST(UnitModeSearch, LearnsTheModeOrChangesNothingItCannotTell) {
  const std::string check = " Check that it is on, connected both ways and that Exclusive is on in its SYS setup, "
                            "then try again.";
  const std::string mayHaveChanged = " The TX81Z's mode may have changed; check its display, then try again.";
  const std::string caveat = "A PLAY press, or the TX81Z's word on it, was lost while its mode was learned, so "
                             "whether it took that press cannot be told: the TX81Z's mode may have changed; check "
                             "its display.";
  struct Case {
    const char* name;
    UnitMode needed;
    UnitMode unitMode;
    std::function<void(UnitOnAWire&)> fault;
    End end;
    int presses;
    UnitMode unitModeAfter;
    bool modeItWasInKnown;
    std::string refusal;
  };
  const UnitMode kNone = UnitMode::kUnknown;
  const UnitMode kSingle = UnitMode::kSingle;
  const UnitMode kPerformance = UnitMode::kPerformance;
  const auto none = [](UnitOnAWire&) {};
  const Case cases[] = {
      // Learning the mode: one press out and one back.
      {"learn, single", kNone, kSingle, none, End::kFound, 2, kSingle, true, ""},
      {"learn, performance", kNone, kPerformance, none, End::kFound, 2, kPerformance, true, ""},
      {"learn, words 1 s late", kNone, kPerformance, [](UnitOnAWire& u) { u.delayMs = 1000; }, End::kFound, 2,
       kPerformance, true, ""},
      // A unit that cannot be heard is not pressed at all.
      {"learn, no answer", kNone, kSingle, [](UnitOnAWire& u) { u.mute = true; }, End::kNoAnswer, 0, kSingle, true,
       "The TX81Z does not answer, so nothing was read." + check},
      {"learn, deaf", kNone, kSingle, [](UnitOnAWire& u) { u.deaf = true; }, End::kNoAnswer, 0, kSingle, true,
       "The TX81Z does not answer, so nothing was read." + check},
      // Fallen silent after the first press: pressed once more, back.
      {"learn, silent after the first press", kNone, kPerformance, [](UnitOnAWire& u) { u.saysLeft = 1; },
       End::kNoAnswer, 2, kPerformance, true,
       "The TX81Z stopped answering while PLAY was pressed to learn its mode, so nothing was read and PLAY was "
       "pressed once more to take it back." + mayHaveChanged},
      // A press or its word lost: which cannot be told; the unit stays in
      // the mode its next word says, and the search says it could not tell.
      {"learn, first word lost", kNone, kSingle, [](UnitOnAWire& u) { u.loseWord = 1; }, End::kFound, 2, kSingle,
       false, ""},
      {"learn, first press lost", kNone, kSingle, [](UnitOnAWire& u) { u.losePress = 1; }, End::kFound, 2,
       kPerformance, false, ""},
      // The mode it was in told by the first word: the presses go on until
      // the unit says it is back there.
      {"learn, second word lost", kNone, kPerformance, [](UnitOnAWire& u) { u.loseWord = 2; }, End::kFound, 4,
       kPerformance, true, ""},
      {"learn, never says its mode", kNone, kSingle, [](UnitOnAWire& u) { u.silentOnPresses = true; }, End::kNoWord,
       6, kSingle, true,
       "The TX81Z did not say which mode it is in when PLAY was pressed, so nothing was read." + mayHaveChanged},
      // Its two words on one press: the first tells where it was, the last
      // where it is.
      {"learn, a press taken twice", kNone, kSingle, [](UnitOnAWire& u) { u.flipsTwice = true; }, End::kFound, 1,
       kSingle, true, ""},
      // Bringing the unit into the mode a send needs.
      {"send, already there", kSingle, kSingle, none, End::kReached, 2, kSingle, true, ""},
      {"send, one press", kPerformance, kSingle, none, End::kReached, 1, kPerformance, true, ""},
      {"send, words 1 s late", kSingle, kPerformance, [](UnitOnAWire& u) { u.delayMs = 1000; }, End::kReached, 1,
       kSingle, true, ""},
      {"send, first press lost", kPerformance, kSingle, [](UnitOnAWire& u) { u.losePress = 1; }, End::kReached, 2,
       kPerformance, true, ""},
      {"send, first word lost", kSingle, kPerformance, [](UnitOnAWire& u) { u.loseWord = 1; }, End::kReached, 3,
       kSingle, true, ""},
      {"send, no answer", kPerformance, kSingle, [](UnitOnAWire& u) { u.mute = true; }, End::kNoAnswer, 0, kSingle,
       true, "The TX81Z does not answer, so nothing was sent." + check},
      {"send, every press taken twice", kPerformance, kSingle, [](UnitOnAWire& u) { u.flipsTwice = true; },
       End::kWouldNotStay, 6, kSingle, true,
       "The TX81Z did not stay in performance mode when PLAY was pressed, so nothing was sent." + mayHaveChanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitOnAWire unit;
    unit.mode = c.unitMode;
    c.fault(unit);
    const Outcome outcome = Search(c.needed, unit);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.presses, c.presses);
    EXPECT_EQ(outcome.unitMode, c.unitModeAfter);
    EXPECT_EQ(outcome.modeItWasInKnown, c.modeItWasInKnown);
    EXPECT_EQ(outcome.refusal, c.refusal);
    // A mode found that may not be the one the unit was in is said so.
    EXPECT_EQ(outcome.caveat, c.end == End::kFound && !c.modeItWasInKnown ? caveat : "");
    // Ended with the mode known, the search holds the unit's mode.
    if (c.end == End::kFound || c.end == End::kReached) {
      EXPECT_EQ(outcome.current, c.unitModeAfter);
    }
    // Counted on the unit's side: the asks before the first press and
    // after each press without a word, at most three a time.
    EXPECT_LE(unit.asks, kAttempts * (1 + outcome.presses));
  }
}

// Bringing the unit from the mode the link holds into another: the first
// press goes at once (after a SYS setup request, when a word that answers
// no press may be on its way), and the next only once the last press's word
// has come or is known lost, however late the unit's words come.
TEST(UnitModeSearch, ASwitchFromAModeHeldPressesAgainOnlyOnceThePressesWordIsIn) {
  const UnitMode kSingle = UnitMode::kSingle;
  const UnitMode kPerformance = UnitMode::kPerformance;
  struct Case {
    const char* name;
    UnitMode held;   // the link's mode (the unit's, but for the reaction below)
    bool askFirst;
    std::function<void(UnitOnAWire&)> fault;
    End end;
    int presses;
    int asks;
  };
  const auto none = [](UnitOnAWire&) {};
  // The unit dropped into single mode (a system-level change) and its word
  // on it is still on the wire.
  const auto reactionUnderWay = [](UnitOnAWire& u) {
    u.mode = UnitMode::kSingle;
    u.Say(u.delayMs, true, UnitMode::kSingle);
  };
  const Case cases[] = {
      {"words on time", kSingle, false, none, End::kReached, 1, 0},
      {"words 1 s late", kSingle, false, [](UnitOnAWire& u) { u.delayMs = 1000; }, End::kReached, 1, 1},
      {"words 2 s late", kSingle, false, [](UnitOnAWire& u) { u.delayMs = 2000; }, End::kReached, 1, 1},
      {"first press lost", kSingle, false, [](UnitOnAWire& u) { u.losePress = 1; }, End::kReached, 2, 1},
      {"first word lost", kSingle, false, [](UnitOnAWire& u) { u.loseWord = 1; }, End::kReached, 3, 1},
      {"a reaction under way, asked first", kPerformance, true, reactionUnderWay, End::kReached, 1, 1},
      {"a reaction 1 s late, asked first", kPerformance, true,
       [&](UnitOnAWire& u) {
         u.delayMs = 1000;
         reactionUnderWay(u);
       },
       End::kReached, 1, 2},
      {"already there, asked first", kPerformance, true, none, End::kReached, 0, 1},
      {"fallen silent", kSingle, false, [](UnitOnAWire& u) { u.mute = true; }, End::kNoAnswer, 2, kAttempts},
      // The first press taken twice, its second word coming within the
      // press's word wait: pressed back into the target.
      {"first press arriving twice, 300 ms apart", kSingle, false,
       [](UnitOnAWire& u) {
         u.doubledPress = 1;
         u.secondCopyAfterMs = 300;
       },
       End::kReached, 2, 0},
      {"first press arriving twice, 600 ms apart", kSingle, false,
       [](UnitOnAWire& u) {
         u.doubledPress = 1;
         u.secondCopyAfterMs = 600;
       },
       End::kReached, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitOnAWire unit;
    unit.mode = c.held;
    c.fault(unit);
    int64_t endedAt = 0;
    const Outcome outcome =
        Drive(UnitModeSearch::Switch(kPerformance, c.held, c.askFirst, kAskWaitMs, kAttempts), unit, &endedAt);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.presses, c.presses);
    EXPECT_EQ(unit.asks, c.asks);
    // Reached, the unit is in the target; silent, it is back where it was.
    EXPECT_EQ(outcome.unitMode, c.end == End::kReached ? kPerformance : c.held);
    if (c.end == End::kReached) {
      EXPECT_EQ(outcome.current, kPerformance);
    }
    // A silent unit's words on the first press and on the one that evens
    // the count may still come, after the search.
    EXPECT_EQ(outcome.wordsOwed, c.end == End::kNoAnswer ? 2 : 0);
  }
}

// A switch whose target changes on the way keeps its presses and settles in
// the new target.
TEST(UnitModeSearch, ASwitchRetargetedOnTheWaySettlesInTheNewMode) {
  UnitOnAWire unit;
  unit.mode = UnitMode::kSingle;
  UnitModeSearch search = UnitModeSearch::Switch(UnitMode::kPerformance, UnitMode::kSingle, false, kAskWaitMs,
                                                 kAttempts);
  ASSERT_EQ(search.Next(0), Action::kPress);
  unit.Press(0);
  search.Retarget(UnitMode::kSingle, 10);
  const Outcome outcome = Drive(std::move(search), unit);
  EXPECT_EQ(outcome.end, End::kReached);
  EXPECT_EQ(outcome.presses, 2);
  EXPECT_EQ(outcome.unitMode, UnitMode::kSingle);
}

// A unit that answers nothing is asked three times, and the search ends
// once the last request's answer has had its time.
TEST(UnitModeSearch, AUnitThatDoesNotAnswerIsGivenUpAfterThreeRequests) {
  UnitOnAWire unit;
  unit.mute = true;
  int64_t endedAt = 0;
  const Outcome outcome = Search(UnitMode::kUnknown, unit, &endedAt);
  EXPECT_EQ(outcome.end, End::kNoAnswer);
  EXPECT_EQ(unit.asks, kAttempts);
  EXPECT_EQ(unit.presses, 0);
  EXPECT_GE(endedAt, kAttempts * kAskWaitMs);
  EXPECT_LT(endedAt, kAttempts * kAskWaitMs + 100);
}

}  // namespace
}  // namespace tarn
