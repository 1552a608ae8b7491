// The TX81Z's pan effect: parts on output I and parts on output II are made
// louder and quieter against each other, moved by an LFO, by the velocity or
// by the note of the first key of a phrase. Also the held-key bookkeeping
// that starts a phrase.

#include <algorithm>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/VoiceTables.h"

namespace tarn {
namespace {

int PanRangeScale(int range) { return std::min(range, 99) * 165 >> 6; }

// A level 0..99 spread over positions 0..127, for one side of the pan.
int ScaleLevelByPosition(int level, int position, bool side) {
  const int d = std::clamp(level, 0, 99) * 165 >> 6;
  const int g = side ? std::min(d * 129, 8192) + d * (128 - 2 * position)
                     : std::min(d * 127, 8134) + d * (2 * position - 128);
  if (g < 0) return 0;
  if (g >= 16384) return 255;
  return g >> 6;
}

}  // namespace

void PerformanceEngine::RecordHeldNote(uint8_t mask, int note, int velocity) {
  for (int p = 0; p < kPartCount; ++p) {
    if ((mask & (1u << p)) == 0) continue;
    HeldNotes& held = mHeldNotes[static_cast<std::size_t>(p)];
    // The first key of a phrase fixes the pan effect's settings for it.
    if (held.count == 0) mEffectLatch[static_cast<std::size_t>(p)] = mEffectData;
    if (note < 0 || note > 127) continue;
    if (held.count == 0) {
      held.firstNote = note;
      held.firstVelocity = velocity;
    }
    if (!held.held[static_cast<std::size_t>(note)]) {
      held.held[static_cast<std::size_t>(note)] = true;
      ++held.count;
    }
  }
  UpdateNoteOnLevels();
}

void PerformanceEngine::ReleaseHeldNote(uint8_t mask, int note) {
  if (note < 0 || note > 127) return;
  for (int p = 0; p < kPartCount; ++p) {
    HeldNotes& held = mHeldNotes[static_cast<std::size_t>(p)];
    if ((mask & (1u << p)) == 0 || !held.held[static_cast<std::size_t>(note)]) continue;
    held.held[static_cast<std::size_t>(note)] = false;
    --held.count;
  }
}

int PerformanceEngine::FirstPartWithSlots() const {
  for (int p = 0; p < kPartCount; ++p) {
    if (PartOwnsSlots(p)) return p;
  }
  return -1;
}

int PerformanceEngine::PanEffectAttenuation(int part) const {
  if (mCommon.effectSelect != 2 || part < 0 || part >= kPartCount) return 0;
  const int assign = mOutputAssign[static_cast<std::size_t>(part)];
  if (assign != 1 && assign != 2) return 0;
  const int source = FirstPartWithSlots();
  if (source < 0) return 0;
  const std::size_t j = static_cast<std::size_t>(source);
  const EffectData& effect = mHeldNotes[j].count == 0 ? mEffectData : mEffectLatch[j];
  if (effect.panSelect == 3) return 0;
  const int r = PanRangeScale(effect.panRange);
  int first = 0;
  int second = 0;
  if (effect.panSelect == 0) {
    const int v = mVibratoLfo[j].phase >> 7;
    const int t = (v < 256 ? v : 511 - v) / 2;
    first = LevelCurve[static_cast<std::size_t>(std::clamp(t * r >> 7, 0, 255))];
    second = LevelCurve[static_cast<std::size_t>(std::clamp((127 - t) * r >> 7, 0, 255))];
  } else {
    const int x = std::clamp(effect.panSelect == 1 ? mHeldNotes[j].firstVelocity : mHeldNotes[j].firstNote, 0, 127);
    const int a = std::clamp((std::min(r * 127, 8134) + (x - 64) * r * 2) >> 6, 0, 255);
    first = LevelCurve[static_cast<std::size_t>(a)];
    second = LevelCurve[static_cast<std::size_t>(ScaleLevelByPosition(effect.panRange, x, true))];
  }
  if (effect.panDirection == 1) std::swap(first, second);
  return assign == 1 ? first : second;
}

int PerformanceEngine::PanEffectVolume(int part) const {
  if (mCommon.effectSelect != 2 || part < 0 || part >= kPartCount) return -1;
  if (mEffectData.panRange == 0 || mEffectData.panSelect >= 3) return -1;
  const int assign = mOutputAssign[static_cast<std::size_t>(part)];
  if (assign != 1 && assign != 2) return -1;
  // Parts on the two sides share the quietest side's volume, so the pan moves
  // between equal levels.
  bool onFirst = false;
  bool onSecond = false;
  int quietest = -1;
  for (int p = 0; p < kPartCount; ++p) {
    const int a = mOutputAssign[static_cast<std::size_t>(p)];
    if (!PartOwnsSlots(p) || (a != 1 && a != 2)) continue;
    const PartState& state = P(p);
    const int attenuation = state.volume < 0 ? (127 - state.ccVolume) * 2 : 255 - state.volume * 165 / 64;
    quietest = std::max(quietest, attenuation);
    (a == 1 ? onFirst : onSecond) = true;
  }
  return onFirst && onSecond ? quietest : -1;
}

}  // namespace tarn
