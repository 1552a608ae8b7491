/*
 * Maps the editor's positional knob targets of each effect slot to the value parameters they drive
 * right now, and exports the same table as JSON. Each row lists a type's knobs in panel order,
 * either always shown or shown only at one index of an enumeration value. ResolveEffectKnobParam
 * counts only the knobs visible for the slot's current type and values, so position k lands on the
 * k-th shown knob. The ParameterSet overload gathers those inputs and hands them to the array
 * overload; the JSON export walks the same table.
 */
#include "dsp/EffectKnobLayout.h"

#include <algorithm>
#include <cmath>

#include "core/base/JsonIo.h"
#include "dsp/EffectChainParams.h"
#include "framework/ParameterSet.h"

namespace tarn::dsp {
namespace {

constexpr int kFirstEffectParam = kFirstEffectSlotParam;
constexpr int kParamsPerSlot = kEffectSlotParamStride;
constexpr int kLastSlotParam = kLastEffectSlotParam;

// No condition: with enumCount 0 the resolver treats the knob as visible without reading any
// value.
constexpr EffectKnob Always(int offset) { return EffectKnob{offset, -1, 0, 0}; }

// Knobs in panel order; entries beyond the count stay {0, -1, 0, 0}.
constexpr EffectKnobRow Row(std::initializer_list<EffectKnob> knobs) {
  EffectKnobRow row;
  // A row may hold at most kParamCount knobs; each row of the table stays within eight.
  for (const EffectKnob& knob : knobs) row.knobs[static_cast<std::size_t>(row.count++)] = knob;
  return row;
}

}  // namespace

// Rows are indexed by type 0..12, and a row's order need not follow the offsets: the Compressor's
// position 0 drives p5.
const std::array<EffectKnobRow, kEffectTypeRowCount> EffectKnobLayout = {{
    Row({}),                                                              // Off
    Row({Always(0), Always(1), Always(2), Always(3)}),                    // Synth Chorus
    Row({Always(0), Always(1)}),                                          // Studio Chorus
    Row({Always(0), Always(1), Always(5), Always(6), Always(2), Always(3), Always(4)}),  // Digital Chorus
    // Delay: the synced time shows in Mode "Sync" (0 of 2), the free time in "Free".
    Row({Always(0), EffectKnob{1, 0, 0, 2}, EffectKnob{2, 0, 1, 2}, Always(3), Always(4), Always(5), Always(6),
         Always(7)}),
    Row({Always(0), Always(1), Always(2), Always(3), Always(4), Always(5), Always(6), Always(7)}),  // Phaser
    Row({Always(0), Always(1), Always(2), Always(3), Always(4), Always(5), Always(6), Always(7)}),  // Flanger
    Row({Always(0), Always(1), Always(2), Always(3), Always(4), Always(5)}),                       // EQ
    Row({Always(5), Always(0), Always(1), Always(6), Always(2), Always(3), Always(4)}),            // Compressor
    Row({Always(0), Always(1), Always(2), Always(3)}),                                             // Distortion
    Row({Always(0), Always(1), Always(2), Always(3), Always(4), Always(5), Always(6), Always(7)}),  // Reverb
    Row({Always(0), Always(1), Always(2), Always(3), Always(4), Always(5), Always(6), Always(7)}),  // Pitch Chorus
    Row({Always(0), Always(1), Always(2), Always(3), Always(4), Always(5)}),                       // Arpeggiator
}};

// Example: index 117 gives slot (117 - 107) / 9 = 1 and position 10 mod 9 - 1 = 0. Index 107 is
// the type parameter itself, whose position is -1.
int ResolveEffectKnobParam(int index, double typeValue, const std::array<double, EffectBase::kParamCount>& normalized) {
  if (index < kFirstEffectParam || index > kLastSlotParam) return -1;
  const int slot = (index - kFirstEffectParam) / kParamsPerSlot;
  const int position = (index - kFirstEffectParam) % kParamsPerSlot - 1;
  // A NaN type fails both comparisons, and the reserved types 13..15 fall past the table, so both
  // give -1.
  if (position < 0 || !(typeValue >= 0.0) || !(typeValue < kEffectTypeRowCount)) return -1;
  const EffectKnobRow& row = EffectKnobLayout[static_cast<std::size_t>(typeValue)];
  int visibleNumber = 0;
  for (int i = 0; i < row.count; ++i) {
    const EffectKnob& knob = row.knobs[static_cast<std::size_t>(i)];
    // An enumeration with fewer than two values cannot hide a knob.
    bool visible = knob.visibleWhenParamOffset < 0 || knob.enumCount < 2;
    if (!visible && knob.visibleWhenParamOffset < EffectBase::kParamCount) {
      const double value = normalized[static_cast<std::size_t>(knob.visibleWhenParamOffset)];
      // Example for the Delay: p0 normalised to 0.6 gives round(1 * 0.6) = 1, so only the
      // free-time knob (index 1) shows.
      const double shown = std::clamp(std::round((knob.enumCount - 1) * value), 0.0, knob.enumCount - 1.0);
      visible = static_cast<int>(shown) == knob.enumIdx;
    }
    if (!visible) continue;
    // Only visible knobs are counted, so a hidden knob moves the later ones one position forward.
    // In the Delay example above, position 1 of slot 0 resolves to 107 + 1 + 0 + 2 = 110.
    if (visibleNumber++ == position) {
      return knob.paramOffset < 0 ? -1 : kFirstEffectParam + 1 + slot * kParamsPerSlot + knob.paramOffset;
    }
  }
  return -1;
}

int ResolveEffectKnobParam(const ParameterSet& params, int index) {
  if (index < kFirstEffectParam || index > kLastSlotParam || !params.Contains(kLastSlotParam)) return -1;
  // Rounds down to the slot's type parameter: 113 gives 107, and 118 gives 116.
  const int typeIndex = kFirstEffectParam + (index - kFirstEffectParam) / kParamsPerSlot * kParamsPerSlot;
  std::array<double, EffectBase::kParamCount> normalized{};
  for (int k = 0; k < EffectBase::kParamCount; ++k) {
    normalized[static_cast<std::size_t>(k)] = params.At(typeIndex + 1 + k).Normalized();
  }
  // The type value is truncated, as PostEffectParam's conversion also does for 1..12: a value of
  // 4.7 selects the Delay row.
  return ResolveEffectKnobParam(index, std::trunc(params.At(typeIndex).Value()), normalized);
}

nlohmann::json EffectKnobLayoutJson() {
  nlohmann::json layouts = nlohmann::json::array();
  for (int type = 0; type < kEffectTypeRowCount; ++type) {
    const EffectKnobRow& row = EffectKnobLayout[static_cast<std::size_t>(type)];
    nlohmann::json knobs = nlohmann::json::array();
    for (int i = 0; i < row.count; ++i) {
      const EffectKnob& knob = row.knobs[static_cast<std::size_t>(i)];
      nlohmann::json entry = {{"offset", knob.paramOffset}};
      if (knob.visibleWhenParamOffset >= 0) {
        entry["visibleWhen"] = {{"paramOffset", knob.visibleWhenParamOffset},
                                {"enumIdx", knob.enumIdx},
                                {"enumCount", knob.enumCount}};
      }
      knobs.push_back(std::move(entry));
    }
    layouts.push_back({{"type", type}, {"knobs", std::move(knobs)}});
  }
  // numTypes counts the rows including Off, so it is 13.
  return {{"numTypes", kEffectTypeRowCount}, {"layouts", std::move(layouts)}};
}

bool WriteEffectKnobLayout(const std::filesystem::path& path, std::string& error) {
  return WriteJsonFile(path, EffectKnobLayoutJson(), error);
}

}  // namespace tarn::dsp
