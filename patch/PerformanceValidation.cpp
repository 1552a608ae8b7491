/*
 * Range checks for a Performance built from small per-block checks. ValidatePerformance runs the
 * common block (parts, note budget, tables, name), then the effect block, the receive selectors,
 * pans and program table, and finally the micro-tune table lookup. The first failing test returns
 * false, and nothing is modified.
 */
#include "patch/PerformanceValidation.h"

namespace tarn {

namespace {

constexpr int kMaxReceiveSelector = 17;

bool PartInRange(const PerformancePart& part) {
  // Only upper bounds are compared, so each field passes as long as it does not exceed its limit.
  return part.maxNotes <= kMaxPartNotes && part.voiceNumber <= kMaxVoiceNumber &&
         part.receiveChannel <= kOmniReceiveChannel && part.lowNote <= 127 && part.highNote <= 127 &&
         part.detune <= 14 && part.noteShift <= 48 && part.volume <= 99 && part.outputAssign <= 3 &&
         part.lfoSelect <= 3;
}

bool NameInRange(const PerformanceCommon& common) {
  for (char c : common.name) {
    // The cast goes through unsigned char, so a byte above 127, which a signed char holds as
    // negative, is refused instead of slipping under the lower bound. A zero byte fails as well.
    const unsigned code = static_cast<unsigned char>(c);
    if (code < 32 || code > 127) return false;
  }
  return true;
}

}  // namespace

// Each part's maxNotes must fit on its own, and the sum must fit too. With 8 voices, parts of 4
// and 4 pass, while 4 and 5 total 9 and fail.
bool MaxNotesFit(const PerformanceCommon& common, int voices) {
  int total = 0;
  for (const PerformancePart& part : common.parts) {
    if (part.maxNotes > voices) return false;
    total += part.maxNotes;
  }
  return total <= voices;
}

bool ValidatePerformanceCommon(const PerformanceCommon& common, int voiceLimit) {
  if (voiceLimit < kMinVoiceLimit || voiceLimit > kMaxVoiceLimit) return false;
  for (const PerformancePart& part : common.parts) {
    if (!PartInRange(part)) return false;
  }
  if (!MaxNotesFit(common, voiceLimit)) return false;
  if (common.microTuneTable > kMaxMicroTuneTable || common.effectSelect > 3 || common.microTuneKey > 11) return false;
  return NameInRange(common);
}

bool ValidateEffectData(const EffectData& effect) {
  if (effect.delayTime > 127 || effect.delayPitchShift > 48 || effect.delayFeedback > 7 || effect.delayLevel > 99 ||
      effect.panDirection > 1 || effect.panSelect > 3 || effect.panRange > 99) {
    return false;
  }
  for (const auto& key : effect.chordNotes) {
    for (uint8_t note : key) {
      if (note > kChordNoNote) return false;
    }
  }
  return true;
}

bool MicroTunePartsHaveTable(const PerformanceCommon& common, const MicroTuneTables& tables) {
  // When the selected table is present nothing more is asked. Otherwise only parts that reserve no
  // notes may keep micro-tuning switched on.
  if (MicroTuneTableAvailable(tables, common.microTuneTable)) return true;
  for (const PerformancePart& part : common.parts) {
    if (part.maxNotes > 0 && part.microTune != 0) return false;
  }
  return true;
}

bool ValidatePerformance(const Performance& performance) {
  if (!ValidatePerformanceCommon(performance.common, kMaxVoiceLimit)) return false;
  if (!ValidateEffectData(performance.effectData)) return false;
  // Compared unsigned: a negative selector is out of range too.
  if (static_cast<uint32_t>(performance.controlChangeReceive) > kMaxReceiveSelector) return false;
  if (static_cast<uint32_t>(performance.pitchBendReceive) > kMaxReceiveSelector) return false;
  for (int8_t pan : performance.pan) {
    if (pan < -100 || pan > 100) return false;
  }
  for (uint8_t entry : performance.programTable) {
    if (entry > kMaxProgramTableEntry) return false;
  }
  return MicroTunePartsHaveTable(performance.common, performance.tuning);
}

}  // namespace tarn
