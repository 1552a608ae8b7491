#pragma once
// The UI side's ways into the edit queue: the general path (part voice loads
// and saves, learned part controllers), the path of TX81Z parameter-change
// messages, and renaming. The caller holds the plug-in's state lock around
// each call and does the rest outside it (raising the Performance-state push
// flag, mirroring an accepted edit to a connected TX81Z).

#include <array>
#include <cstdint>
#include <string_view>

#include "patch/PerformanceEditQueue.h"

namespace tarn {

inline constexpr int kInternalVoiceCount = 32;  // I01..I32

// The UI-side Performance state that an edit changes together.
struct PerformanceEditTarget {
  PerformanceEditQueue& queue;
  PerformanceEditJournal& journal;
  Performance& pending;
  bool pendingPublished;        // the pending Performance is the published, enabled one
  uint64_t pendingGeneration;   // its generation
  ProgramChangeTable& programTable;
};

// The general path. An empty generation text skips the generation check;
// any other text must be the pending generation in decimal. The edit is
// stamped with the pending generation and pushed with the voice limit 8; an
// accepted edit marks the Performance dirty and, for a program-table entry,
// sets the mirror entry. The caller then raises the push flag and mirrors the
// edit to the unit.
PerformanceEditPushResult QueuePerformanceEditLocked(PerformanceEditTarget& target, PerformanceEdit edit,
                                                     std::string_view generationText, bool& performanceDirty);

// The path of TX81Z parameter-change messages (after the caller has taken in
// the audio thread's latest snapshot). A kind-11 edit's value is a voice
// number that must name an internal voice I01..I32 of a present bank; the
// voice is copied into the edit. Pushed with the TX81Z's own eight notes as
// the voice limit; does not mark the Performance dirty.
bool QueueSysExPerformanceEditLocked(PerformanceEditTarget& target, PerformanceEdit edit,
                                     const std::array<VoiceParams, kInternalVoiceCount>* internalVoices);

enum class RenameOutcome { PendingRenamed, DormantRenamed, Nothing };

// Renames the published Performance by one name-character edit per changed
// position (characters outside 32..126 are refused one by one; stops when the
// queue or journal is full), or, without a published one, the dormant
// Performance directly. After PendingRenamed the caller raises the push flag.
RenameOutcome RenamePerformanceByEditsLocked(PerformanceEditTarget& target,
                                             const std::array<char, kPerformanceNameLength>& name,
                                             Performance* dormant);

}  // namespace tarn
