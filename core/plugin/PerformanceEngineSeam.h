#pragma once

#include <cstdint>

#include "patch/PerformancePublishing.h"

namespace tarn {

// The place of the eight-part Performance engine in the render loop. The
// engine is not built yet: no Performance is ever accepted (Configure
// answers false), so the render loop stays in Single mode and none of the
// playing calls below is reached. Each call keeps the signature the render
// loop uses, so the engine can take this class's place.
class PerformanceEngineSeam {
 public:
  // Accepts a published Performance for playing; false until the engine
  // exists.
  bool Configure(const PublishedPerformance& /*published*/) { return false; }
  void Reset() {}
  // Chips in use for the polyphony (1..4); stores nothing yet.
  bool UsesChips(int chips) const { return chips == mChips; }
  void SetChipCount(int chips) { mChips = chips; }
  void NoteOn(int /*channel*/, int /*note*/, int /*velocity*/) {}
  void NoteOff(int /*channel*/, int /*note*/) {}
  void HandleMidi(uint8_t /*status*/, uint8_t /*data1*/, uint8_t /*data2*/) {}
  // Re-tunes sounding notes after a master-tune change.
  void FollowMasterTune(double /*cents*/) {}
  // Stores the soloed part (-1..7) and re-applies the parts' outputs.
  void FollowSoloPart(int /*part*/) {}
  // Writes n chip-rate frames of silence (nothing plays yet).
  void Render(float* left, float* right, int n) {
    for (int i = 0; i < n; ++i) left[i] = right[i] = 0.0f;
  }

 private:
  int mChips = 1;
};

}  // namespace tarn
