#pragma once
// Range checks of the Performance record and its parts; true means acceptable.
// Every reader of stored or received Performances, every edit push and the
// engine's configuration go through these, so a Performance that passes can
// be played without further checks.

#include "patch/Performance.h"

namespace tarn {

// The smallest and largest voice budgets: one to four chips of eight voices.
inline constexpr int kMinVoiceLimit = 8;
inline constexpr int kMaxVoiceLimit = 32;

// Every part field in range, no part and not the eight together above the
// voice limit (8..32), table select, effect select, key and name in range.
// Assign mode and the parts' micro-tune switches are not range-checked (any
// nonzero value reads as on); a low note above the high note is accepted.
bool ValidatePerformanceCommon(const PerformanceCommon& common, int voiceLimit);

bool ValidateEffectData(const EffectData& effect);

// The common block with the limit 32, the effect block, both receive selectors
// 0..17, every pan -100..100, every program-table entry 0..183, and for each
// sounding part with micro-tuning on a selected table that exists. Voices and
// sources are not checked: their readers clamp them.
bool ValidatePerformance(const Performance& performance);

// True when no part reserves more notes than the voice count and all eight
// together do not exceed it.
bool MaxNotesFit(const PerformanceCommon& common, int voices);

// Every sounding part with micro-tuning on can use the selected table.
bool MicroTunePartsHaveTable(const PerformanceCommon& common, const MicroTuneTables& tables);

}  // namespace tarn
