#pragma once
// Which notes of a full hand a Performance's voices play: the hand struck
// at once, upwards, on the Performance engine itself, and the notes its
// voices play read from the engine just after the strike. A factory
// Performance is made for the TX81Z's eight voices; one that gives fewer
// to its parts loses notes that a voice left to no part could have played.
// Those are the notes heard when every part also holds the voices left
// over and not heard with the parts as they are. Notes a part drops because
// its own voices are busy (the two parts of a layer share the eight) are
// not lost.

#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "patch/Performance.h"
#include "tools/factory/measure/Scripts.h"

namespace tarn::factory {

inline constexpr int kSevenNoteRightHandNotes[] = {60, 64, 67, 71, 74, 77, 81};
struct CountedHand {
  const char* name;   // as a failure names it
  const char* label;  // as the report's columns and the figures name it
  std::span<const int> notes;
};
inline constexpr CountedHand kCountedHands[] = {
    {"four notes in each hand", "four+four", kFourNoteHandsNotes},
    {"seven notes in the right hand", "right hand", kSevenNoteRightHandNotes},
};
inline constexpr int kCountedHandCount = static_cast<int>(std::size(kCountedHands));

struct HandNotes {
  std::vector<int> heard;  // the notes the voices play, lowest first, each once
  std::vector<int> lost;   // the notes a voice left to no part would play, lowest first
};

// The voices of the eight that the Performance gives to none of its parts.
int VoicesLeftOver(const Performance& performance);

// The hand's notes struck at velocity 100 on each of the channels (1..16).
// False with a message when the engine does not take the Performance.
bool CountNotesHeard(const Performance& performance, std::span<const int> channels, std::span<const int> notes,
                     HandNotes& out, std::string& error);

}  // namespace tarn::factory
