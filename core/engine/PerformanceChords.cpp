// The TX81Z's chord effect: each key plays up to four notes on the first
// part with slots, the first at once and the others strummed 23 chip samples
// apart; the key's release lets all of them go.

#include <algorithm>

#include "core/engine/PerformanceEngine.h"

namespace tarn {
namespace {

constexpr int kStrumSpacing = 23;

}  // namespace

uint8_t PerformanceEngine::ChordNoteOn(int channel, int note, int velocity) {
  // The return is a mask of parts that sounded (bit part). An invalid channel or note, or no
  // suitable part, gives 0.
  if (channel < 0 || channel > 15 || note < 0 || note > 127) return 0;
  const int part = FirstPartWithSlots();
  if (part < 0 || !PartReceivesChannel(part, channel) || !NoteInPartRange(part, note)) return 0;
  // An entry is an offset around 24: 28 plays note + 4. Empty entries and notes outside 0..127 are
  // skipped and not counted in found.
  const auto& entries = mEffectData.chordNotes[static_cast<std::size_t>(note % 12)];
  bool sounded = false;
  int found = 0;
  for (const uint8_t entry : entries) {
    if (entry >= kChordNoNote) continue;
    const int chordNote = note + entry - 24;
    if (chordNote < 0 || chordNote > 127) continue;
    // The first note plays at once; later ones queue at mNow plus 23, 46 and 69 samples. When no
    // strum entry is free, the note is dropped; a queued note counts as sounded.
    if (found == 0) {
      sounded = ChordFirstNote(part, channel, note, chordNote, velocity);
    } else {
      auto free = std::find_if(mChordStrums.begin(), mChordStrums.end(), [](const ChordStrum& s) { return !s.active; });
      if (free != mChordStrums.end()) {
        *free = ChordStrum{true, part, channel, note, chordNote, velocity,
                           static_cast<int64_t>(mNow) + kStrumSpacing * found};
        sounded = true;
      }
    }
    ++found;
  }
  return sounded ? static_cast<uint8_t>(1u << part) : 0;
}

bool PerformanceEngine::ChordFirstNote(int part, int channel, int key, int chordNote, int velocity) {
  const int slot =
      PartIsMono(part) ? MonoNoteOn(part, chordNote, velocity, key) : PolyNoteOnPart(part, chordNote, velocity);
  if (slot < 0) return false;
  // Tagging the slot with its key and channel lets the key's release find every chord note on it.
  mChordKey[static_cast<std::size_t>(slot)] = key;
  mChordChannel[static_cast<std::size_t>(slot)] = channel;
  return true;
}

// time is written only when some strum is active, and the result is then true.
bool PerformanceEngine::NextStrumTime(int64_t& time) const {
  bool any = false;
  for (const auto& strum : mChordStrums) {
    if (!strum.active) continue;
    time = any ? std::min(time, strum.due) : strum.due;
    any = true;
  }
  return any;
}

void PerformanceEngine::PlayDueStrums() {
  for (auto& strum : mChordStrums) {
    // A due strum is freed before it plays, so a failed slot request simply drops it.
    if (!strum.active || strum.due > static_cast<int64_t>(mNow)) continue;
    strum.active = false;
    ChordFirstNote(strum.part, strum.channel, strum.key, strum.chordNote, strum.velocity);
  }
}

void PerformanceEngine::ReleasePartKey(int channel, int key) {
  // Strums still pending for the released key are cancelled and never sound.
  for (auto& strum : mChordStrums) {
    if (strum.active && strum.key == key && strum.channel == channel) strum.active = false;
  }
  for (int p = 0; p < kPartCount; ++p) {
    if (!PartIsMono(p) || !PartOwnsSlots(p)) continue;
    const int slot = FirstPartSlot(p);
    PartState& state = P(p);
    if (!state.sustainPedal) {
      // Scanning from the end keeps lower indices valid as entries are erased. When the sounding
      // last entry goes, the voice moves to the new last note with its old velocity.
      for (int i = state.monoCount - 1; i >= 0; --i) {
        if (state.monoKeys[static_cast<std::size_t>(i)] != key) continue;
        const bool wasLast = i == state.monoCount - 1;
        state.EraseMonoEntry(i);
        if (state.monoCount == 0) {
          ReleaseMonoVoice(p, S(slot).note);
        } else if (wasLast) {
          StartVoice(p, slot, state.monoNotes[static_cast<std::size_t>(state.monoCount - 1)], S(slot).velocity,
                     false);
        }
      }
      // The chord tag is cleared only once no mono entry is left.
      if (state.monoCount == 0 && mChordKey[static_cast<std::size_t>(slot)] == key) {
        mChordKey[static_cast<std::size_t>(slot)] = -1;
        mChordChannel[static_cast<std::size_t>(slot)] = -1;
      }
    } else {
      // Released under the pedal: the entries leave the list when it lifts.
      bool marked = false;
      for (int i = 0; i < state.monoCount; ++i) {
        if (state.monoKeys[static_cast<std::size_t>(i)] != key) continue;
        state.monoKeys[static_cast<std::size_t>(i)] = kReleasedUnderPedal;
        marked = true;
      }
      if (marked && S(slot).keyDown) {
        S(slot).keyDown = false;
        S(slot).sustained = true;
      }
    }
  }
  // Each chip has 8 slots. Mono-owned slots were handled above, so they are skipped. A held-down
  // slot under its part's pedal becomes sustained and keeps its note; any other held-down slot is
  // let go and its note cleared.
  for (int s = 0; s < mChips.chipCount * 8; ++s) {
    const std::size_t i = static_cast<std::size_t>(s);
    if (mChordKey[i] != key || mChordChannel[i] != channel) continue;
    const int owner = mAllotment.slotOwner[i];
    if (owner >= 0 && PartIsMono(owner)) continue;
    mChordKey[i] = -1;
    mChordChannel[i] = -1;
    VoiceSlot& slot = S(s);
    if (!slot.keyDown) continue;
    const bool pedal = owner >= 0 && P(owner).sustainPedal;
    slot.keyDown = false;
    slot.sustained = pedal;
    if (!pedal) {
      LetGoSlot(s);
      slot.note = -1;
    }
  }
}

}  // namespace tarn
