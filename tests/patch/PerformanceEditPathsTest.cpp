/*
 * Exercises the UI-side paths that turn requests into queued Performance edits through a
 * PerformanceEditTarget. The target bundles the queue, journal, pending Performance, published
 * flag, generation and program table mirror. QueuePerformanceEditLocked checks the generation text
 * and note counts and sets dirty on acceptance. QueueSysExPerformanceEditLocked fills internal
 * voices from a bank, and RenamePerformanceByEditsLocked makes one edit per changed name
 * character, or renames a dormant Performance when none is published.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "patch/PerformanceEditPaths.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;
using Push = PerformanceEditPushResult;

// The plug-in's UI-side Performance state with Performance 8 published.
struct UiState {
  // Generation 8 with the queue's counter, the same generation that Target hands over.
  UiState() { ResetPerformanceEditJournal(*journal, 8, queue->SequenceCounter()); }

  PerformanceEditTarget Target(bool published = true) {
    return PerformanceEditTarget{*queue, *journal, pending, published, 8, programTable};
  }

  std::unique_ptr<PerformanceEditQueue> queue = std::make_unique<PerformanceEditQueue>();
  std::unique_ptr<PerformanceEditJournal> journal = std::make_unique<PerformanceEditJournal>();
  Performance pending;
  ProgramChangeTable programTable;
  bool dirty = false;
};

// Empty text skips the check and "8" matches, while "7" and "08x" are refused. dirty is set
// exactly on acceptance.
TEST(QueuePerformanceEdit, GenerationText) {
  const struct {
    const char* text;
    Push result;
  } cases[] = {{"7", Push::Rejected}, {"", Push::Accepted}, {"8", Push::Accepted}, {"08x", Push::Rejected}};
  for (const auto& c : cases) {
    UiState ui;
    PerformanceEditTarget target = ui.Target();
    EXPECT_EQ(c.result, QueuePerformanceEditLocked(target, Edit(2, 0, -1, 50), c.text, ui.dirty)) << c.text;
    EXPECT_EQ(c.result == Push::Accepted, ui.dirty) << c.text;
    if (c.result == Push::Accepted) {
      // The generation comes from the target, not from the request.
      EXPECT_EQ(8u, ui.queue->Peek()->edit.generation);  // stamped with the pending generation
      EXPECT_EQ(1, ui.journal->count);
    }
  }
}

TEST(QueuePerformanceEdit, RefusedWithoutAPublishedPerformance) {
  UiState ui;
  PerformanceEditTarget target = ui.Target(false);
  EXPECT_EQ(Push::Rejected, QueuePerformanceEditLocked(target, Edit(2, 0, -1, 50), "", ui.dirty));
  EXPECT_FALSE(ui.dirty);
}

// Kind 26 at index 3 writes the pending table and also fills and marks entry 3 of the mirror.
TEST(QueuePerformanceEdit, ProgramTableEntrySetsTheMirror) {
  UiState ui;
  PerformanceEditTarget target = ui.Target();
  ASSERT_EQ(Push::Accepted, QueuePerformanceEditLocked(target, Edit(26, -1, 3, 170), "", ui.dirty));
  EXPECT_EQ(170, ui.pending.programTable[3]);
  EXPECT_EQ(170, ui.programTable.values[3]);
  EXPECT_TRUE(ui.programTable.set[3]);
}

// With part 0 at 6 notes, 3 for part 1 crosses the limit while 2 stays within it.
TEST(QueuePerformanceEdit, HeldToEightNotes) {
  UiState ui;
  ui.pending.common.parts[0].maxNotes = 6;
  PerformanceEditTarget target = ui.Target();
  EXPECT_EQ(Push::Rejected, QueuePerformanceEditLocked(target, Edit(10, 1, -1, 3), "", ui.dirty));
  EXPECT_EQ(Push::Accepted, QueuePerformanceEditLocked(target, Edit(10, 1, -1, 2), "", ui.dirty));
}

// Kind 11 sets part 2's voice number and copies that voice from the bank. 31 is taken and 32
// refused, and with no bank nothing is queued.
TEST(QueueSysExPerformanceEdit, InternalVoiceComesFromTheBank) {
  auto bank = std::make_unique<std::array<VoiceParams, kInternalVoiceCount>>();
  (*bank)[5].values[76] = 6;  // algorithm 7
  const struct {
    int voiceNumber;
    bool withBank;
    bool accepted;
  } cases[] = {{5, true, true}, {31, true, true}, {32, true, false}, {5, false, false}};
  for (const auto& c : cases) {
    UiState ui;
    PerformanceEditTarget target = ui.Target();
    EXPECT_EQ(c.accepted, QueueSysExPerformanceEditLocked(target, Edit(11, 2, -1, c.voiceNumber),
                                                          c.withBank ? bank.get() : nullptr))
        << c.voiceNumber << " " << c.withBank;
    if (c.accepted) {
      EXPECT_EQ(c.voiceNumber, ui.pending.common.parts[2].voiceNumber);
      EXPECT_EQ((*bank)[c.voiceNumber], ui.pending.partVoices[2]);
    } else {
      EXPECT_TRUE(ui.queue->Empty());
    }
  }
}

// This path takes no dirty flag, so ui.dirty stays false. The unpublished attempt leaves the
// volume at the earlier 5.
TEST(QueueSysExPerformanceEdit, NeitherDirtyNorAcceptedWithoutAPublishedPerformance) {
  UiState ui;
  PerformanceEditTarget target = ui.Target();
  EXPECT_TRUE(QueueSysExPerformanceEditLocked(target, Edit(2, 0, -1, 5), nullptr));
  EXPECT_FALSE(ui.dirty);
  PerformanceEditTarget unpublished = ui.Target(false);
  EXPECT_FALSE(QueueSysExPerformanceEditLocked(unpublished, Edit(2, 0, -1, 6), nullptr));
  EXPECT_EQ(5, ui.pending.common.parts[0].volume);
}

// Copies exactly kPerformanceNameLength characters with no terminator, so text must be at least
// that long.
std::array<char, kPerformanceNameLength> Name(const char* text) {
  std::array<char, kPerformanceNameLength> name{};
  for (int i = 0; i < kPerformanceNameLength; ++i) name[i] = text[i];
  return name;
}

// Only the last character differs from the pending name, so one kind 22 edit for index 9 carrying
// 'X' is made.
TEST(RenamePerformanceByEdits, OneEditPerChangedCharacter) {
  UiState ui;
  PerformanceEditTarget target = ui.Target();
  EXPECT_EQ(RenameOutcome::PendingRenamed, RenamePerformanceByEditsLocked(target, Name("TARN PERFX"), nullptr));
  ASSERT_EQ(1, ui.journal->count);
  const PerformanceEdit& edit = ui.queue->Peek()->edit;
  EXPECT_EQ(22, edit.kind);
  EXPECT_EQ(9, edit.index);
  EXPECT_EQ('X', edit.value);
  EXPECT_EQ(std::string("TARN PERFX"), std::string(ui.pending.common.name.data(), 10));
}

TEST(RenamePerformanceByEdits, UntypableCharactersAreRefusedOneByOne) {
  UiState ui;
  PerformanceEditTarget target = ui.Target();
  std::array<char, kPerformanceNameLength> name = Name("PADS\x1F\x7F    ");
  RenamePerformanceByEditsLocked(target, name, nullptr);
  // 31 and 127 are refused; positions 1 and 9 are unchanged and need no edit.
  EXPECT_EQ(std::string("PADS P    "), std::string(ui.pending.common.name.data(), 10));
  // Of the ten positions, two are unchanged and two are refused and keep their old characters,
  // which leaves six edits.
  EXPECT_EQ(6, ui.journal->count);
}

// With nothing published, the dormant Performance is renamed in place and nothing is queued; with
// no dormant one either, the outcome is Nothing.
TEST(RenamePerformanceByEdits, DormantOrNothing) {
  UiState ui;
  Performance dormant;
  PerformanceEditTarget target = ui.Target(false);
  EXPECT_EQ(RenameOutcome::DormantRenamed, RenamePerformanceByEditsLocked(target, Name("STRINGS   "), &dormant));
  EXPECT_EQ(std::string("STRINGS   "), std::string(dormant.common.name.data(), 10));
  EXPECT_TRUE(ui.queue->Empty());
  EXPECT_EQ(RenameOutcome::Nothing, RenamePerformanceByEditsLocked(target, Name("STRINGS   "), nullptr));
}

}  // namespace
}  // namespace tarn
