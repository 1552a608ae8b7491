/*
 * Funnels UI-side Performance changes into the edit queue through PushPerformanceEdit, always with
 * the voice limit 8 and the target's pending generation. The general path checks an optional
 * decimal generation, marks the Performance dirty on success and mirrors program-table entries.
 * The TX81Z path fills internal voices from the bank before pushing. Renaming sends one
 * name-character edit per changed position, or writes a dormant Performance directly.
 */
#include "patch/PerformanceEditPaths.h"

#include <string>

namespace tarn {

namespace {

// Edits from the editor's general path and from the TX81Z are held to the
// instrument's own eight notes.
constexpr int kEditPathVoiceLimit = 8;

PerformanceEditPushResult PushToTarget(PerformanceEditTarget& target, const PerformanceEdit& edit, bool enabled) {
  return PushPerformanceEdit(target.queue, target.journal, edit, target.pendingGeneration, enabled, target.pending,
                             kEditPathVoiceLimit);
}

}  // namespace

PerformanceEditPushResult QueuePerformanceEditLocked(PerformanceEditTarget& target, PerformanceEdit edit,
                                                     std::string_view generationText, bool& performanceDirty) {
  if (!target.pendingPublished) return PerformanceEditPushResult::Rejected;
  // The text is compared with the decimal form of the pending generation, so "12" matches
  // generation 12 while "012" is refused.
  if (!generationText.empty() && generationText != std::to_string(target.pendingGeneration)) {
    return PerformanceEditPushResult::Rejected;
  }
  edit.generation = target.pendingGeneration;
  const PerformanceEditPushResult result = PushToTarget(target, edit, true);
  if (result == PerformanceEditPushResult::Accepted) {
    performanceDirty = true;
    SetProgramTableEntry(target.programTable, edit);
  }
  return result;
}

bool QueueSysExPerformanceEditLocked(PerformanceEditTarget& target, PerformanceEdit edit,
                                     const std::array<VoiceParams, kInternalVoiceCount>* internalVoices) {
  if (!target.pendingPublished) return false;
  edit.generation = target.pendingGeneration;
  // Only a voice number arrives on this path, so the voice is copied from the bank by that number;
  // a missing bank or an out-of-range number refuses the edit.
  if (edit.kind == static_cast<int32_t>(PerformanceEditKind::InternalVoice)) {
    if (internalVoices == nullptr || edit.value < 0 || edit.value >= kInternalVoiceCount) return false;
    edit.voice = (*internalVoices)[edit.value];
    edit.hasVoice = true;
  }
  if (PushToTarget(target, edit, true) != PerformanceEditPushResult::Accepted) return false;
  SetProgramTableEntry(target.programTable, edit);
  return true;
}

RenameOutcome RenamePerformanceByEditsLocked(PerformanceEditTarget& target,
                                             const std::array<char, kPerformanceNameLength>& name,
                                             Performance* dormant) {
  if (target.pendingPublished) {
    for (int position = 0; position < kPerformanceNameLength; ++position) {
      if (name[position] == target.pending.common.name[position]) continue;
      PerformanceEdit edit;
      edit.generation = target.pendingGeneration;
      edit.kind = static_cast<int32_t>(PerformanceEditKind::NameCharacter);
      edit.index = position;
      // Converting through unsigned char keeps characters above 127 positive, so validation
      // refuses them by range instead of seeing a negative value.
      edit.value = static_cast<unsigned char>(name[position]);
      // A full queue ends the loop, but a refused character is skipped and later positions still
      // go out; the outcome is PendingRenamed either way.
      if (PushToTarget(target, edit, true) == PerformanceEditPushResult::QueueFull) break;
    }
    return RenameOutcome::PendingRenamed;
  }
  if (dormant != nullptr) {
    dormant->common.name = name;
    return RenameOutcome::DormantRenamed;
  }
  return RenameOutcome::Nothing;
}

}  // namespace tarn
