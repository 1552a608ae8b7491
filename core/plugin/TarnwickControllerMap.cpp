// The controller mapping: learned controllers drive parameters (through the
// knob mode's takeover), the Performance parts' pan, volume, mute and solo,
// and the preset steps. MapControlChange runs on the audio thread and owns
// the assignments there; the UI side changes them through the parameters
// 160..319 and the learned-controller hand-over, applied at the start of
// the next block.
#include <algorithm>
#include <cmath>

#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "dsp/EffectKnobLayout.h"
#include "midi/MidiLearnTargets.h"

namespace tarn {

namespace {

// Part fields are laid out four to a part in partFieldCc, so a slot is part * 4 + field; slot 9,
// for example, is part 2's volume (9 / 4 = 2, 9 % 4 = 1).
constexpr int kPanField = 0;
constexpr int kVolumeField = 1;
constexpr int kMuteField = 2;
constexpr int kSoloField = 3;
constexpr int kFieldsPerPart = 4;

// The knob entries of an effect slot (not its type) mean the k-th knob the
// slot shows, whatever effect it holds.
bool IsEffectKnobEntry(int index) {
  // Indices outside the five effect slots' range are plain parameters and are used as they stand.
  if (index < param::kFirstEffectSlot || index >= param::kFirstEffectSlot + 5 * param::kEffectSlotStride) return false;
  // Offset 0 inside each slot's stride is the slot's type entry, so it stays a fixed parameter;
  // every other offset is a knob position.
  return (index - param::kFirstEffectSlot) % param::kEffectSlotStride != 0;
}

}  // namespace

void Tarnwick::MapControlChange(int controller, int value) {
  if (controller < 0 || controller > midi_learn::kMaxLearnedController) return;
  // Clamping keeps the takeover and the 64 thresholds below within the MIDI value range.
  value = std::clamp(value, 0, 127);

  // Learning captures the controller and nothing else moves.
  if (mMidiLearnActive.load(std::memory_order_relaxed)) {
    const int target = mMidiLearnTarget.load(std::memory_order_relaxed);
    // The learn target is read once, so a target changed during the push cannot be paired with a
    // different controller.
    if (midi_learn::IsValidTarget(target)) mMidiLearnRing.Push({target, controller});  // dropped when full
    return;
  }

  // Knob modes above 2 are handled as mode 2.
  const int mode = std::min(static_cast<int>(mKnobMode.load(std::memory_order_relaxed)), 2);
  // Part fields respond only while a Performance is active; parameters and preset steps below
  // respond in both cases.
  if (mPerformanceModeActive) MapPartFields(controller, value, mode);

  for (int slot = 0; slot < 2; ++slot) {
    if (mControllerAssignments.presetNavController[static_cast<std::size_t>(slot)] != controller) continue;
    int& last = mControllerAssignments.presetNavLastValue[static_cast<std::size_t>(slot)];
    const int old = last;
    last = value;
    // A step is pushed only when the value rises across 64: 40 then 70 pushes one step, and a
    // later 100 pushes nothing until the value drops below 64 again. Slot 0 steps back and slot 1
    // steps forward.
    if (value >= 64 && old < 64) mPresetStepRing.Push(slot == 0 ? -1 : 1);  // dropped when full
  }

  for (int index = 0; index < ControllerAssignments::kParamTargets; ++index) {
    ControllerAssignment& entry = mControllerAssignments.ccMap[static_cast<std::size_t>(index)];
    if (entry.controller != controller) continue;
    // An effect knob entry follows whatever parameter the slot currently shows at that place, so
    // the same controller can drive different parameters after the effect changes.
    const int target = IsEffectKnobEntry(index) ? dsp::ResolveEffectKnobParam(Params(), index) : index;
    if (target < 0) continue;  // no knob shown at that place now
    Parameter& parameter = Params().At(target);
    const TakeoverResult result = ApplyTakeover(entry.takeover, mode, value, parameter.Normalized());
    if (!result.apply) continue;
    parameter.SetNormalized(result.x);
    OnParamChange(target);
    // The takeover's reference is the value read back from the parameter rather than result.x.
    entry.takeover.lastSetValue = parameter.Normalized();
    mParamChangeRing.Push({target, result.x});  // the editor's echo; dropped when full
  }
}

void Tarnwick::MapPartFields(int controller, int value, int mode) {
  // The Performance is only read here; every change goes through mCcActionRing as a part, field
  // and value.
  const Performance& active = mPerformance.Active();
  const int soloPart = mSoloPart.load(std::memory_order_relaxed);
  for (int slot = 0; slot < ControllerAssignments::kPartFieldSlots; ++slot) {
    ControllerAssignment& entry = mControllerAssignments.partFieldCc[static_cast<std::size_t>(slot)];
    if (entry.controller != controller) continue;
    const int part = slot / kFieldsPerPart;
    const int field = slot % kFieldsPerPart;
    const PerformancePart& fields = active.common.parts[static_cast<std::size_t>(part)];
    if (field == kMuteField) {
      const bool wanted = value >= 64;
      // An outputAssign of 0 counts as muted, so an action is pushed only when the requested state
      // differs from the current one.
      if (wanted != (fields.outputAssign == 0)) mCcActionRing.Push({part, kMuteField, wanted ? 1 : 0});
      continue;
    }
    if (field == kSoloField) {
      // At or above 64 the part takes the solo; below 64 the solo is released (-1) only if this
      // part holds it.
      if (value >= 64 && soloPart != part) {
        mCcActionRing.Push({part, kSoloField, part});
      } else if (value < 64 && soloPart == part) {
        mCcActionRing.Push({part, kSoloField, -1});
      }
      continue;
    }
    const bool pan = field == kPanField;
    // Pan is shifted from -100..100 to 0..200 and volume spans 0..99. For example, pan -50 gives
    // raw 50 and 0.25; a result of 0.75 gives lround(150), and 150 is pushed in the shifted form.
    const int raw = pan ? active.pan[static_cast<std::size_t>(part)] + 100 : fields.volume;
    const double divisor = pan ? 200.0 : 99.0;
    const TakeoverResult result = ApplyTakeover(entry.takeover, mode, value, raw / divisor);
    if (!result.apply) continue;
    const int wanted = static_cast<int>(std::lround(divisor * std::clamp(result.x, 0.0, 1.0)));
    if (wanted != raw) mCcActionRing.Push({part, pan ? kPanField : kVolumeField, wanted});
    // The reference is the rounded value, so the takeover compares against what the part will
    // actually hold.
    entry.takeover.lastSetValue = wanted / divisor;
  }
}

// --- The UI side's setters ---------------------------------------------------

void Tarnwick::SetParamCc(int index, int controller) {
  if (!midi_learn::IsParamTarget(index)) return;
  // The parameter encodes (controller + 1) / 128, so "none" (-1) becomes 0.0 and controller 63
  // becomes 0.5.
  const int stored = controller >= 0 && controller <= 127 ? controller : -1;
  SetParameterValueFromEditor(param::CcMapParam(index), (stored + 1) / 128.0);
}

void Tarnwick::SetPresetNavCc(int slot, int controller) {
  // Preset navigation and part fields have no parameters; they go through the learned-controller
  // hand-over instead.
  mLearnedControllers.PostPresetNav(slot, midi_learn::IsLearnableController(controller) ? controller : -1);
}

void Tarnwick::SetPartFieldCc(int slot, int controller) {
  mLearnedControllers.PostPartField(slot, midi_learn::IsLearnableController(controller) ? controller : -1);
}

void Tarnwick::ClearMidiLearn() {
  for (int index = 0; index < midi_learn::kParamTargets; ++index) {
    // A value of 0.0 is the "no controller" encoding used by SetParamCc.
    SetParameterValueFromEditor(param::CcMapParam(index), 0.0);
  }
  for (int slot = 0; slot < 2; ++slot) SetPresetNavCc(slot, -1);
  for (int slot = 0; slot < midi_learn::kPartFieldSlots; ++slot) SetPartFieldCc(slot, -1);
}

midi_learn::LearnedControllers Tarnwick::LearnedControllersNow() const {
  midi_learn::LearnedControllers controllers;
  for (int index = 0; index < midi_learn::kParamTargets; ++index) {
    // Parameter targets are decoded from their CC-map parameters, while the other controllers come
    // from the hand-over's current values.
    controllers.params[static_cast<std::size_t>(index)] = CcMapController(Params().At(param::CcMapParam(index)).Value());
  }
  for (int slot = 0; slot < 2; ++slot) {
    controllers.presetNav[static_cast<std::size_t>(slot)] = mLearnedControllers.PresetNav(slot);
  }
  for (int slot = 0; slot < midi_learn::kPartFieldSlots; ++slot) {
    controllers.partFields[static_cast<std::size_t>(slot)] = mLearnedControllers.PartField(slot);
  }
  return controllers;
}

}  // namespace tarn
