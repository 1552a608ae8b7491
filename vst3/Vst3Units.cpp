/*
 * Builds the unit list from the parameter set: the root at id 0, then one unit per distinct group
 * name, then "MIDI CCs" and its child "CH1". Each parameter index maps to its group's unit, or to
 * the root when it has no group.
 */
#include "vst3/Vst3Units.h"

namespace tarn::vst3 {

Vst3Units::Vst3Units(const ParameterSet& params) {
  mUnits.push_back(Unit{kRootId, -1, "Root"});
  mParamUnits.assign(static_cast<std::size_t>(params.Count()), kRootId);
  for (int index = 0; index < params.Count(); ++index) {
    const std::string& group = params.At(index).Group();
    if (group.empty()) continue;
    int id = -1;
    for (const Unit& unit : mUnits) {
      if (unit.id != kRootId && unit.name == group) id = unit.id;
    }
    if (id < 0) {
      // Each id equals the unit's position in mUnits, so groups "A" and then "B" get ids 1 and 2.
      id = static_cast<int>(mUnits.size());
      mUnits.push_back(Unit{id, kRootId, group});
    }
    mParamUnits[static_cast<std::size_t>(index)] = id;
  }
  const int midiCcs = static_cast<int>(mUnits.size());
  mUnits.push_back(Unit{midiCcs, kRootId, "MIDI CCs"});
  mMidiChannelUnit = midiCcs + 1;
  mUnits.push_back(Unit{mMidiChannelUnit, midiCcs, "CH1"});
}

int Vst3Units::UnitOfParam(int index) const {
  if (index < 0 || index >= static_cast<int>(mParamUnits.size())) return kRootId;
  return mParamUnits[static_cast<std::size_t>(index)];
}

}  // namespace tarn::vst3
