// Rendering the Performance engine. The chips render in pieces that end
// exactly where something is due (an LFO step, an LFO-delay tick, a glide
// tick, a delay echo, a chord strum, a held-back key-off), so every timed
// change lands on its exact chip sample whatever the caller's block size.

#include <algorithm>
#include <bit>

#include "core/engine/Glide.h"
#include "core/engine/PerformanceEngine.h"
#include "core/engine/VoiceFields.h"

namespace tarn {

using namespace voice_row;

int PerformanceEngine::SamplesToOwnStep(const SoftwareLfo& lfo) {
  // A part's own LFO pushes nothing to the chips, so it takes no early AM
  // step: its next boundary is the step itself.
  const uint32_t period = 1u << lfo.PeriodShift();
  return static_cast<int>(period - (lfo.StepTimer() & (period - 1)));
}

int PerformanceEngine::PieceLength(int remaining, uint8_t ownLfoParts) {
  if (remaining == 1) {
    // One sample is the shortest piece whatever is due; only the shared
    // LFOs' early AM steps must still be taken here.
    for (SoftwareLfo& lfo : mSharedLfo) lfo.PrepareNextPiece();
    return 1;
  }
  int piece = std::min(remaining, kTickSamples - mGlideCounter);
  for (int k = 0; k < 2; ++k) {
    piece = std::min(piece, mSharedLfo[static_cast<std::size_t>(k)].PrepareNextPiece());
    piece = std::min(piece, mSharedLfoDelay[static_cast<std::size_t>(k)].SamplesToTick());
  }
  int64_t due = 0;
  const int64_t now = static_cast<int64_t>(mNow);
  if (NextEchoTime(due)) piece = static_cast<int>(std::min<int64_t>(piece, std::max<int64_t>(due - now, 1)));
  if (NextStrumTime(due)) piece = static_cast<int>(std::min<int64_t>(piece, std::max<int64_t>(due - now, 1)));
  for (uint32_t parts = ownLfoParts; parts != 0; parts &= parts - 1) {
    const std::size_t p = static_cast<std::size_t>(std::countr_zero(parts));
    piece = std::min(piece, SamplesToOwnStep(mOwnLfo[p]));
    piece = std::min(piece, mOwnLfoDelay[p].SamplesToTick());
  }
  piece = std::min(piece, mMinimumKeyOn.SamplesToDue());
  return std::max(piece, 1);
}

void PerformanceEngine::AdvanceOwnLfos(int n, uint8_t ownLfoParts) {
  for (uint32_t parts = ownLfoParts; parts != 0; parts &= parts - 1) {
    const int p = std::countr_zero(parts);
    const std::size_t i = static_cast<std::size_t>(p);
    const SoftwareLfo& lfo = mOwnLfo[i];
    mOwnLfo[i].Advance(n);
    const bool depthChanged = mOwnLfoDelay[i].Advance(n);
    const OwnLfoApplied now{lfo.AmPosition(), lfo.PmPosition(), mOwnLfoDelay[i].DepthScale(), mEdits};
    if (!depthChanged && mOwnLfoApplied[i] == now) continue;
    ApplyOwnLfoOffsets(p, depthChanged);
    mOwnLfoApplied[i] = now;
  }
}

bool PerformanceEngine::Render(float* left, float* right, int n) {
  // Nothing played within a render changes which parts run these LFOs.
  const VoiceStartPlan& plan = StartPlan();
  const uint8_t ownLfoParts = plan.ownLfoParts;
  const uint8_t vibratoParts = plan.vibratoParts;
  bool silent = true;
  int done = 0;
  while (done < n) {
    const int piece = PieceLength(n - done, ownLfoParts);
    const bool firstSilent = mChips[0].RenderMixed(left + done, right + done, piece);
    const bool othersSilent = MixExtraChips(mChips, left + done, right + done, piece, true);
    silent = silent && firstSilent && othersSilent;
    mNow += static_cast<uint64_t>(piece);
    KeyOffChipsByVoiceMask(mChips, mMinimumKeyOn.Advance(piece));

    AdvanceOwnLfos(piece, ownLfoParts);
    ProcessDelayEchoes();
    PlayDueStrums();
    for (int k = 0; k < 2; ++k) {
      mSharedLfo[static_cast<std::size_t>(k)].Advance(piece);
      if (mSharedLfoDelay[static_cast<std::size_t>(k)].Advance(piece)) UpdateSharedLfoDepths(k);
    }
    for (uint32_t parts = vibratoParts; parts != 0; parts &= parts - 1) {
      mVibratoDelay[static_cast<std::size_t>(std::countr_zero(parts))].Advance(piece);
    }

    done += piece;
    mGlideCounter += piece;
    if (mGlideCounter >= kTickSamples) {
      mGlideCounter = 0;
      StepVibratoLfos();
      GlideTick();
    }
  }
  return silent;
}

void PerformanceEngine::GlideTick() {
  for (int p = 0; p < kPartCount; ++p) {
    const uint32_t mask = PartMask(p);
    const int time = CommonValue(P(p).voice, kPortamentoTime);
    for (int s = 0; s < mChips.chipCount * 8; ++s) {
      VoiceSlot& slot = S(s);
      if ((mask & (1u << s)) == 0 || slot.note < 0 || slot.currentPitch == slot.targetPitch) continue;
      slot.currentPitch = GlideStep(slot.currentPitch, slot.targetPitch, time);
      UpdateSlotPitch(p, s);
    }
  }
}

}  // namespace tarn
