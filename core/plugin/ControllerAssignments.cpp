/*
 * Records which MIDI controllers are learned, one slot per parameter, and answers whether a
 * controller number is taken anywhere.
 */
#include "core/plugin/ControllerAssignments.h"

#include "core/plugin/ParameterTable.h"

namespace tarn {

void ControllerAssignments::SetFromParamValue(int m, double value, bool resetAlways) {
  // Targets outside 0..159 are ignored silently.
  if (m < 0 || m >= kParamTargets) return;
  ControllerAssignment& entry = ccMap[static_cast<std::size_t>(m)];
  const int controller = CcMapController(value);
  // Rewriting the same controller keeps its takeover progress unless resetAlways asks for a fresh
  // start.
  if (resetAlways || controller != entry.controller) entry.takeover = TakeoverState{};
  entry.controller = controller;
}

bool ControllerAssignments::IsMapped(int controller) const {
  // Numbers outside 0..119 are rejected first, so the -1 held by empty slots can never count as
  // mapped.
  if (controller < 0 || controller > 119) return false;
  for (const ControllerAssignment& entry : ccMap) {
    if (entry.controller == controller) return true;
  }
  for (const ControllerAssignment& entry : partFieldCc) {
    if (entry.controller == controller) return true;
  }
  return presetNavController[0] == controller || presetNavController[1] == controller;
}

}  // namespace tarn
