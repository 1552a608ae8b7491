/*
 * Turns a step index into the notes it strikes, from the list's sorted or arrival order, the
 * octave count and the mode. ArpSequenceLength gives the pattern's period, and ArpStepNotes wraps
 * the step by it and splits it into an octave and a list index.
 */
#include "dsp/ArpeggiatorPattern.h"

#include <algorithm>

namespace tarn::dsp {

int ArpSequenceLength(ArpMode mode, int noteCount, int octaves) {
  if (noteCount <= 0) return 0;
  if (mode == ArpMode::kChord) return octaves;
  const int span = noteCount * octaves;
  // Up-Down leaves out the repeated top and bottom: span 3 gives 4 steps, positions 0 1 2 1.
  if (mode == ArpMode::kUpDown) return span < 2 ? 1 : 2 * span - 2;
  return span;
}

namespace {

int Wrap(int value, int length) { return length > 0 ? value % length : 0; }

}  // namespace

int ArpStepNotes(ArpMode mode, const ArpeggiatorNoteList& notes, int octaves, int step, ArpRandom& random,
                 std::array<ArpStepNote, ArpeggiatorNoteList::kMaxNotes>& out) {
  const int n = notes.Count();
  if (n == 0 || octaves < 1) return 0;
  step = std::max(step, 0);
  if (mode == ArpMode::kChord) {
    // Every listed note sounds together, raised 12 semitones per octave as the steps cycle.
    const int shift = 12 * Wrap(step, octaves);
    int count = 0;
    for (int i = 0; i < n; ++i) {
      const ArpeggiatorNoteList::Entry& entry = notes.At(i);
      const int note = entry.note + shift;
      if (note < 128) out[static_cast<std::size_t>(count++)] = {note, entry.channel, entry.velocity};
    }
    return count;
  }

  const int span = n * octaves;
  int octave = 0;
  int index = 0;
  bool played = false;
  switch (mode) {
    case ArpMode::kDown: {
      // Down counts from the top: with 2 notes and 2 octaves, step 0 gives p 0, octave 1 and index
      // 1, the higher note an octave up.
      const int p = Wrap(step, span);
      octave = (octaves - 1) - p / n;
      index = n - 1 - p % n;
      break;
    }
    case ArpMode::kUpDown: {
      int p = Wrap(step, std::max(ArpSequenceLength(mode, n, octaves), 1));
      if (p >= span) p = 2 * span - p - 2;  // on the way down
      octave = p / n;
      index = p % n;
      break;
    }
    case ArpMode::kRandom: {
      // The step is not used; each call advances the shared generator.
      const std::uint32_t r = random.Next() % static_cast<std::uint32_t>(span);
      octave = static_cast<int>(r) / n;
      index = static_cast<int>(r) % n;
      break;
    }
    case ArpMode::kPlayed:
      played = true;
      [[fallthrough]];
    case ArpMode::kUp:
    default: {
      const int p = Wrap(step, span);
      octave = p / n;
      index = p % n;
      break;
    }
  }
  index = std::clamp(index, 0, n - 1);
  const ArpeggiatorNoteList::Entry& entry = played ? notes.InPlayedOrder(index) : notes.At(index);
  const int note = entry.note + 12 * octave;
  // A note past 127 leaves this step empty.
  if (note >= 128) return 0;
  out[0] = {note, entry.channel, entry.velocity};
  return 1;
}

}  // namespace tarn::dsp
