#pragma once
// The parameter units a host shows as folders: the root, one unit per
// parameter group (in the order the groups first appear), and "MIDI CCs"
// with its one channel "CH1" for the controller parameters.

#include <string>
#include <vector>

#include "framework/ParameterSet.h"

namespace tarn::vst3 {

struct Unit {
  int id = 0;
  int parentId = -1;  // the root has no parent
  std::string name;
};

class Vst3Units {
 public:
  static constexpr int kRootId = 0;

  explicit Vst3Units(const ParameterSet& params);

  const std::vector<Unit>& All() const { return mUnits; }
  // The unit of plug-in parameter index (the root for a parameter without
  // a group or an index outside the set).
  int UnitOfParam(int index) const;
  // The unit "CH1" under "MIDI CCs".
  int MidiChannelUnit() const { return mMidiChannelUnit; }

 private:
  std::vector<Unit> mUnits;
  std::vector<int> mParamUnits;
  int mMidiChannelUnit = kRootId;
};

}  // namespace tarn::vst3
