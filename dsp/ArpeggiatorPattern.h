#pragma once

#include <array>
#include <cstdint>

#include "dsp/ArpeggiatorNoteList.h"

namespace tarn::dsp {

// Order in which the listed notes are played (p0).
enum class ArpMode : int { kUp = 0, kDown = 1, kUpDown = 2, kRandom = 3, kPlayed = 4, kChord = 5 };
inline constexpr int kArpModeCount = 6;
inline constexpr std::array<const char*, kArpModeCount> kArpModeNames = {"Up",     "Down",   "Up-Down",
                                                                         "Random", "Played", "Chord"};

// xorshift32; the same sequence on every platform.
class ArpRandom {
 public:
  static constexpr std::uint32_t kSeed = 0x243F6A88u;
  std::uint32_t Next() {
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    return mState;
  }

 private:
  std::uint32_t mState = kSeed;
};

// A note one step strikes.
struct ArpStepNote {
  int note = 0;
  int channel = 0;
  double velocity = 0.0;
};

// Steps before the pattern repeats: notes x octaves, one per octave for
// Chord, and for Up-Down the way up and down without repeating the turning
// notes (at least 1). 0 without notes.
int ArpSequenceLength(ArpMode mode, int noteCount, int octaves);

// Writes the notes of step `step` (up to 16) and returns their count; a
// note that would pass 127 is left out, so a step can have none. Random
// draws from `random` and ignores the step.
int ArpStepNotes(ArpMode mode, const ArpeggiatorNoteList& notes, int octaves, int step, ArpRandom& random,
                 std::array<ArpStepNote, ArpeggiatorNoteList::kMaxNotes>& out);

}  // namespace tarn::dsp
