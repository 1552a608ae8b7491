#include "tools/factory/measure/NotesHeard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>

#include "core/engine/ChipArray.h"
#include "core/engine/ChipRateResampler.h"
#include "core/engine/PerformanceEngine.h"
#include "patch/Tx81zPerformancePacking.h"

namespace tarn::factory {

namespace {

// The voices are read this long after the strike: the notes of a chord
// (strummed 23 chip samples apart) have all begun, and no echo has come yet
// (the first comes a tick, some 10 ms, after its note at the soonest).
constexpr double kReadAfterSeconds = 0.005;
constexpr int kRenderPiece = 256;

using PartNotes = std::array<std::vector<int>, kPerformancePartCount>;

// Each part's notes, as its voices play them once the hand is struck: the
// voices that play a struck note (not an echo) while it is held.
bool PlayedNotes(const Performance& performance, std::span<const int> channels, std::span<const int> notes,
                 PartNotes& out) {
  // Every chip, so that a part given the voices left over still fits.
  const auto engine = std::make_unique<PerformanceEngine>();
  engine->SetChipCount(ChipArray::kMaxChips);
  engine->Reset();
  if (!engine->Configure(performance)) return false;
  for (int channel : channels) {
    for (int note : notes) engine->NoteOn(channel - 1, note, kChordVelocity);
  }
  std::array<float, kRenderPiece> left{};
  std::array<float, kRenderPiece> right{};
  const int samples = static_cast<int>(std::lround(kReadAfterSeconds * ChipRateResampler::kChipRate));
  for (int done = 0; done < samples; done += kRenderPiece) {
    engine->Render(left.data(), right.data(), std::min(kRenderPiece, samples - done));
  }
  for (std::vector<int>& part : out) part.clear();
  for (int s = 0; s < PerformanceEngine::kSlotCount; ++s) {
    const int owner = engine->Allotment().slotOwner[static_cast<std::size_t>(s)];
    const VoiceSlot& slot = engine->Slot(s);
    if (owner < 0 || slot.note < 0 || !(slot.keyDown || slot.sustained) || engine->SlotAttenuation(s) >= 0) continue;
    out[static_cast<std::size_t>(owner)].push_back(slot.note);
  }
  for (std::vector<int>& part : out) std::sort(part.begin(), part.end());
  return true;
}

}  // namespace

int VoicesLeftOver(const Performance& performance) {
  int given = 0;
  for (const PerformancePart& part : performance.common.parts) given += part.maxNotes;
  return std::max(kTx81zVoiceLimit - given, 0);
}

bool CountNotesHeard(const Performance& performance, std::span<const int> channels, std::span<const int> notes,
                     HandNotes& out, std::string& error) {
  out = HandNotes{};
  PartNotes played;
  PartNotes wouldPlay;
  Performance fuller = performance;
  const int leftOver = VoicesLeftOver(performance);
  for (PerformancePart& part : fuller.common.parts) {
    if (part.maxNotes > 0) part.maxNotes = static_cast<uint8_t>(part.maxNotes + leftOver);
  }
  if (!PlayedNotes(performance, channels, notes, played) || !PlayedNotes(fuller, channels, notes, wouldPlay)) {
    error = "the Performance engine does not take the Performance";
    return false;
  }
  for (std::size_t p = 0; p < played.size(); ++p) {
    out.heard.insert(out.heard.end(), played[p].begin(), played[p].end());
    std::set_difference(wouldPlay[p].begin(), wouldPlay[p].end(), played[p].begin(), played[p].end(),
                        std::back_inserter(out.lost));
  }
  for (std::vector<int>* list : {&out.heard, &out.lost}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return true;
}

}  // namespace tarn::factory
