// Which LFO each part hears. The OPZ has two LFOs: they follow the voices of
// the first two active parts, and a part chooses one of them (or a fixed
// vibrato, or nothing). A part with an LFO of its own beyond the first two
// runs a software LFO whose values become pitch and level offsets of its
// voices only.

#include <algorithm>

#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceTables.h"
#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceRegisterMapping.h"
#include "core/engine/VoiceTables.h"

namespace tarn {

using namespace voice_row;

void PerformanceEngine::SetupSharedLfos() {
  const EditScope edit(*this);
  int found = 0;
  mLfoSourcePart = {-1, -1};
  for (int p = 0; p < kPartCount && found < 2; ++p) {
    if (PartActive(p)) mLfoSourcePart[static_cast<std::size_t>(found++)] = p;
  }
  for (int k = 0; k < 2; ++k) {
    const int source = mLfoSourcePart[static_cast<std::size_t>(k)];
    VoiceParams& voice = mSharedLfoVoice[static_cast<std::size_t>(k)];
    voice = source >= 0 ? P(source).voice : VoiceParams{};
    LfoDelayRamp& delay = mSharedLfoDelay[static_cast<std::size_t>(k)];
    delay.Reset();
    delay.SetDelay(CommonValue(voice, kLfoDelay));
    WriteAllChips(mChips, k == 0 ? 0x18 : 0x16, LfoRateRegister(voice));
  }
  const VoiceParams& v0 = mSharedLfoVoice[0];
  const VoiceParams& v1 = mSharedLfoVoice[1];
  const int control = (CommonValue(v0, kLfoWave) & 3) | (CommonValue(v1, kLfoWave) & 3) << 2 |
                      (CommonValue(v0, kLfoSync) & 1) << 4 | (CommonValue(v1, kLfoSync) & 1) << 5;
  WriteAllChips(mChips, 0x1B, static_cast<uint8_t>(control));
  for (auto& lfo : mSharedLfo) {
    lfo.Reset();
    lfo.PushCurrentOutput();
  }
  UpdateAllLfoDepths();
  for (int p = 0; p < kPartCount; ++p) UpdatePartLfoSensitivity(p);
}

int PerformanceEngine::SharedLfoOfPart(int part) const {
  if (part < 0 || part >= kPartCount) return -1;
  if (mLfoOwn[static_cast<std::size_t>(part)]) {
    // The first two parts with slots that want an LFO of their own simply
    // drive the chip LFOs.
    if (!PartOwnsSlots(part)) return -1;
    int earlier = 0;
    for (int q = 0; q < part; ++q) {
      if (PartOwnsSlots(q)) ++earlier;
    }
    return earlier <= 1 ? earlier : -1;
  }
  const int select = CommonPart(part).lfoSelect;
  if (!PartActive(part) || (select != 1 && select != 2)) return -1;
  int seen = 0;
  for (int q = 0; q < kPartCount; ++q) {
    if (!PartActive(q)) continue;
    if (++seen == select) return q == mLfoSourcePart[0] ? 0 : 1;
  }
  return -1;
}

uint8_t PerformanceEngine::OwnLfoParts() const {
  // Beyond the first two parts with slots, which drive the chip LFOs.
  uint8_t parts = 0;
  int withSlots = 0;
  for (int p = 0; p < kPartCount; ++p) {
    if (PartMask(p) == 0) continue;
    if (mLfoOwn[static_cast<std::size_t>(p)] && withSlots >= 2) parts |= static_cast<uint8_t>(1u << p);
    ++withSlots;
  }
  return parts;
}

uint8_t PerformanceEngine::VibratoLfoParts() const {
  uint8_t parts = 0;
  for (int p = 0; p < kPartCount; ++p) {
    if (UsesVibratoLfo(p)) parts |= static_cast<uint8_t>(1u << p);
  }
  return parts;
}

void PerformanceEngine::ResetVibratoLfos() {
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) {
    const std::size_t i = static_cast<std::size_t>(p);
    mVibratoPitch[i] = 0;
    mVibratoLfo[i] = VibratoLfo{};
    mVibratoDelay[i].Reset();
    mVibratoDelay[i].SetDelay(0);
    if (!PartOwnsSlots(p)) continue;
    const int speed = std::clamp(CommonValue(P(p).voice, kLfoSpeed), 0, 99);
    mVibratoLfo[i].step = VibratoStepTable[static_cast<std::size_t>(speed)];
    mVibratoLfo[i].phase = static_cast<uint16_t>(0x3FFF - mVibratoLfo[i].step);
    mVibratoDelay[i].SetDelay(CommonValue(P(p).voice, kLfoDelay));
  }
}

void PerformanceEngine::ResetOwnLfos() {
  const EditScope edit(*this);
  for (int p = 0; p < kPartCount; ++p) {
    const std::size_t i = static_cast<std::size_t>(p);
    mOwnLfo[i].Reset();
    mOwnLfoDelay[i].Reset();
    mOwnLfoDelay[i].SetDelay(0);
    mOwnLfoPitch[i] = 0;
    mOwnLfoAmp[i] = 0;
    if (UsesOwnLfo(p)) {
      mOwnLfoDelay[i].SetDelay(CommonValue(P(p).voice, kLfoDelay));
      mOwnLfo[i].PushCurrentOutput();
      UpdateOwnLfoOffsets(p, true);
      continue;
    }
    const uint32_t mask = PartMask(p);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      if ((mask & (1u << s)) == 0 || !S(s).started) continue;
      UpdateSlotPitch(p, s);
      UpdatePartSlotLevels(p, s);
    }
  }
}

void PerformanceEngine::RestartOwnLfo(int part) {
  const EditScope edit(*this);
  if (part < 0 || part >= kPartCount) return;
  const std::size_t i = static_cast<std::size_t>(part);
  mOwnLfo[i].Reset();
  mOwnLfoDelay[i].Reset();
  mOwnLfoDelay[i].SetDelay(0);
  mOwnLfoPitch[i] = 0;
  mOwnLfoAmp[i] = 0;
  if (UsesOwnLfo(part)) {
    mOwnLfoDelay[i].SetDelay(CommonValue(P(part).voice, kLfoDelay));
    mOwnLfo[i].PushCurrentOutput();
    // Computes and stores the offsets; every started slot is rewritten below.
    UpdateOwnLfoOffsets(part, false);
  }
  const uint32_t mask = PartMask(part);
  for (int s = 0; s < mChips.chipCount * 8; ++s) {
    if ((mask & (1u << s)) == 0 || !S(s).started) continue;
    UpdateSlotPitch(part, s);
    UpdatePartSlotLevels(part, s);
  }
}

}  // namespace tarn
