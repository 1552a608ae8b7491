#pragma once
// The messages that mirror one edit to a TX81Z: a voice parameter as a VCED
// or ACED parameter change (the operator switches as the whole mask), and a
// Performance edit as a PCED or effect parameter change, or as work for
// later when only a whole table or edit buffer can carry it.

#include <cstdint>
#include <vector>

#include "patch/PerformanceEdit.h"

namespace tarn {

// Work the link collects and sends 400 ms after the latest change.
enum DeferredHardwareSend : int32_t {
  kDeferOctaveTable = 1,
  kDeferFullTable = 2,
  kDeferProgramTable = 4,
  kDeferMasterTune = 8,
  kDeferPced = 16,
};

// F0 43 1n 10 7C pp vv F7.
std::vector<uint8_t> BuildEffectParamChange(int channel, int parameter, int value);

// Voice parameter 0..103 with its value rounded; operatorMask is the voice's
// four operator switches. Empty when the parameter has no TX81Z counterpart.
std::vector<uint8_t> VoiceParamMirrorMessage(int channel, int paramIndex, int value, int operatorMask);

struct PerformanceEditMirror {
  std::vector<uint8_t> message;  // empty: nothing goes out now
  int32_t deferred = 0;          // DeferredHardwareSend bits
};

// partPan: the edited part's pan (-100..100) in the Performance, for an
// unmute. maxNotesReshared: the Performance plays and the unit's eight notes
// share its max notes out differently than it holds them, so only a whole
// PCED carries a max-notes edit.
PerformanceEditMirror MirrorPerformanceEditMessage(int channel, const PerformanceEdit& edit, int partPan,
                                                   bool maxNotesReshared);

}  // namespace tarn
