#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "dsp/EffectBase.h"
#include "dsp/EffectType.h"

namespace tarn {
class ParameterSet;
}

namespace tarn::dsp {

// One knob of an effect panel: the slot value it shows and, for a knob shown
// only at one value of an enumeration, that enumeration's value parameter,
// the index at which it shows and the enumeration's size.
struct EffectKnob {
  std::int32_t paramOffset = 0;
  std::int32_t visibleWhenParamOffset = -1;  // -1: always shown
  std::int32_t enumIdx = 0;
  std::int32_t enumCount = 0;
};

// The knobs of one effect type in the editor's panel order.
struct EffectKnobRow {
  std::int32_t count = 0;
  std::array<EffectKnob, EffectBase::kParamCount> knobs{};
};

// One row per type 0..12 (Off and the twelve effect types). A MIDI map
// addresses an effect knob by its position in this order, so a controller
// keeps moving the knob in the same place of the panel whatever effect the
// slot holds.
extern const std::array<EffectKnobRow, kEffectTypeRowCount> EffectKnobLayout;

// The value parameter that knob position k of a slot addresses now, given
// the real value of the slot's type parameter and the normalised values of
// its eight value parameters; -1 when no visible knob sits there. index is a
// positional target 108..151 (slot (index - 107) / 9, position
// (index - 107) mod 9 - 1); anything else gives -1.
int ResolveEffectKnobParam(int index, double typeValue, const std::array<double, EffectBase::kParamCount>& normalized);

// The same, reading the slot's parameters from the plug-in's parameters.
int ResolveEffectKnobParam(const ParameterSet& params, int index);

// {"numTypes": 13, "layouts": [{"type": t, "knobs": [{"offset": o,
// "visibleWhen": {...}}, ...]}, ...]}; "visibleWhen" only on conditional knobs.
nlohmann::json EffectKnobLayoutJson();

// Writes the layout to path (two-space indent, sorted keys, final newline).
// False with error when the file cannot be written; nothing is left behind.
bool WriteEffectKnobLayout(const std::filesystem::path& path, std::string& error);

}  // namespace tarn::dsp
