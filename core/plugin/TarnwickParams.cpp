// Parameter reactions: where each parameter's value acts.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "dsp/EffectChainParams.h"

namespace tarn {

namespace {

// This is ln(10)/20, so exp(dB * kLn10Over20) turns decibels into linear gain: 6 dB gives about
// 1.995.
constexpr double kLn10Over20 = 0.1151292546497;
// Tag of the 12-byte index/value record that OnParamChangeUI sends to the editor.
constexpr int kParamRealValueTag = 207;

// Rounded to the nearest integer, halves away from zero; NaN gives 0.
int RoundToInt(double value) {
  // Infinities also give 0, not only NaN. The clamp keeps the cast within int range: 2.5 gives 3
  // and -2.5 gives -3.
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::round(value), -2147483647.0, 2147483647.0));
}

// Chips for a "Polyphony" value: its index rounded, plus one, in 1..4.
int PolyphonyChips(double value) { return std::clamp(static_cast<int>(value + 0.5) + 1, 1, 4); }

}  // namespace

// Steps run in this order: range check, then edit tracking from patch volume through the last
// effect slot, then effect-slot and bypass parameters go to the effect handover and return. The
// chain-lock parameter stops here. Every other index reaches the engine, the gains or the
// controller map.
void Tarnwick::OnParamChange(int index) {
  if (index < 0 || index >= kNumParams) return;
  if (index >= param::kPatchVolume && index <= dsp::kLastEffectSlotParam) NoteEffectParamEdited(index);
  if ((index >= dsp::kFirstEffectSlotParam && index <= dsp::kLastEffectSlotParam) ||
      (index >= dsp::kFirstBypassParam && index <= dsp::kLastBypassParam)) {
    if (dsp::PostEffectParam(Params(), index, mEffectHandover) == dsp::EffectParamChange::kType) {
      // A change of effect type also requests a fade ramp of 0.01.
      RequestFadeRamp(0.01);
    }
    // On the audio thread the pending effect change is applied now, not at the next block's
    // ApplyPendingChanges.
    if (OnAudioThread()) mEffectHandover.ApplyPending(mEffectChain);
    return;
  }
  if (index == param::kFxChainLock) return;  // read by the effect snapshots
  // The tone generator, the gains and the controller map belong to the audio
  // thread: a change made there applies at once, any other is handed over.
  if (OnAudioThread()) {
    ApplyParamOnAudio(index);
  } else {
    mEngineHandover.Post(index);
  }
}

void Tarnwick::NoteEffectParamEdited(int index) {
  const double normalized = Params().At(index).Normalized();
  // The exchange both stores the new value and returns the previous one. A negative previous
  // value, or a change of at most 1e-6, does not count as an edit.
  const double old = mParamMirror[static_cast<std::size_t>(index)].exchange(normalized, std::memory_order_acq_rel);
  if (old < 0.0 || std::fabs(old - normalized) <= 1e-6) return;
  // The flags live with the UI-side state; this may run on any thread.
  if (!mPerformanceUi.mUiPerformanceActive.load(std::memory_order_acquire) ||
      mEffectSnapshots.mSuppressEffectsEdited.load(std::memory_order_acquire)) {
    return;
  }
  // Only the false-to-true change of the edited flag raises the push request, so a run of edits
  // asks for one state push.
  if (!mEffectSnapshots.mPerformanceEffectsEdited.exchange(true, std::memory_order_acq_rel)) {
    mPushPerformanceState.store(true, std::memory_order_release);
  }
}

void Tarnwick::ApplyParamOnAudio(int index) {
  // Controller-map parameters update the assignment whose slot is their offset from kFirstCcMap.
  if (index >= param::kFirstCcMap && index < kNumParams) {
    mControllerAssignments.SetFromParamValue(index - param::kFirstCcMap, Params().At(index).Value(), true);
    return;
  }
  ApplyParamToEngine(index);
}

void Tarnwick::ApplyParamToEngine(int index) {
  if (index < 0 || index >= kNumParams) return;
  const double value = Params().At(index).Value();
  // Voice parameters reach the engine as rounded integers.
  if (index < param::kVoiceParamCount) {
    mSingleEngine.SetVoiceParam(index, RoundToInt(value));
    return;
  }
  switch (index) {
    case param::kMasterVolume:
      // Master volume carries a +4 dB offset: value -4 gives gain 1.0, and 0 gives about 1.585.
      // The output target is always the product of the master and patch gains.
      mMasterGain = std::exp((value + 4.0) * kLn10Over20);
      mOutputStage.SetGainTarget(mMasterGain * mPatchGain);
      break;
    case param::kMasterTune:
      // Each step is 1.5625 cents, so 64 gives 100 cents.
      mMasterTuneCents = value * 1.5625;
      mSingleEngine.SetMasterTune(mMasterTuneCents);
      break;
    case param::kPatchVolume:
      mPatchGain = std::exp(value * kLn10Over20);
      mOutputStage.SetGainTarget(mPatchGain * mMasterGain);
      break;
    case param::kAnalogOut:
      // Truncation decides the switch: 0.9 gives off, 1.0 gives on, and NaN gives off.
      mAnalogOutOn.store(std::isfinite(value) && std::trunc(value) != 0.0, std::memory_order_relaxed);
      break;
    case param::kPolyphony:
      // The value is 8 voices per chip: a value of 2 gives 3 chips, so 24 voices.
      // ApplyPolyphonyChange takes it up at the next block.
      mPolyphonyRequested.store(8 * PolyphonyChips(value), std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

void Tarnwick::PushAllParamsToEngine() {
  for (int index = 0; index < param::kMappableCount; ++index) ApplyParamToEngine(index);
}

void Tarnwick::RefreshParamMirror() {
  // Seeds the mirror with the current values, so that NoteEffectParamEdited finds no difference
  // for values that have not moved.
  for (int index = dsp::kFirstEffectSlotParam; index <= dsp::kLastEffectSlotParam; ++index) {
    mParamMirror[static_cast<std::size_t>(index)].store(Params().At(index).Normalized(), std::memory_order_relaxed);
  }
  mParamMirror[param::kPatchVolume].store(Params().At(param::kPatchVolume).Normalized(), std::memory_order_relaxed);
}

void Tarnwick::OnParamChangeUI(int index, ParamSource source) {
  if (index < 0 || index >= kNumParams) return;
  if (EditorMessages* editor = Editor()) {
    // {int32 index, float64 real value}, 12 bytes without padding.
    unsigned char record[12];
    const int32_t paramIndex = index;
    const double real = Params().At(index).Value();
    // Copied byte by byte, so the double needs no alignment. Both fields are in the machine's byte
    // order.
    std::memcpy(record, &paramIndex, sizeof paramIndex);
    std::memcpy(record + 4, &real, sizeof real);
    editor->SendArbitraryMsgFromDelegate(kParamRealValueTag, static_cast<int>(sizeof record), record);
  }
  // The tag-204 state document carries the polyphony, so it is pushed again.
  if (index == param::kPolyphony) mPushPerformanceState.store(true, std::memory_order_release);
  // Only host and editor changes are mirrored, and never while a unit message is being applied, so
  // a value received from the unit is not sent back to it.
  if (!mApplyingUnitMessage && (source == ParamSource::kHost || source == ParamSource::kEditor) && IsLinkOutOpen()) {
    MirrorParamToUnit(index);
  }
}

void Tarnwick::OnParamReset(ParamSource /*source*/) {
  RefreshParamMirror();
  // The mirror is refreshed first, so replaying every index here does not mark the Performance's
  // effects as edited.
  for (int index = 0; index < kNumParams; ++index) OnParamChange(index);
  mResendAllParams.store(true, std::memory_order_release);
}

void Tarnwick::SetVoiceParamRaw(int index, int raw) {
  if (index < 0 || index >= param::kVoiceParamCount) return;
  Parameter& parameter = Params().At(index);
  // The raw value is converted to normalized, set, and then shown on the page with an SPVFD call;
  // %f prints six decimals.
  const double normalized = parameter.ToNormalized(static_cast<double>(raw));
  SetParameterValueFromEditor(index, normalized);
  if (EditorMessages* editor = Editor()) {
    char script[64];
    std::snprintf(script, sizeof script, "SPVFD(%i, %f)", index, normalized);
    editor->EvaluateJavaScript(script);
  }
}

void Tarnwick::SetPatchVolumeDb(double db, nlohmann::json* record) {
  Parameter& patchVolume = Params().At(param::kPatchVolume);
  // NaN becomes 0 dB; other values are held to -12..12 dB.
  const double clampedDb = std::isnan(db) ? 0.0 : std::clamp(db, -12.0, 12.0);
  const double normalized = std::clamp(patchVolume.ToNormalized(clampedDb), 0.0, 1.0);
  // The suppression flag brackets the set, so NoteEffectParamEdited does not count this volume
  // change as a Performance effect edit.
  mEffectSnapshots.mSuppressEffectsEdited.store(true, std::memory_order_release);
  SetParameterValueFromUi(param::kPatchVolume, normalized);
  mEffectSnapshots.mSuppressEffectsEdited.store(false, std::memory_order_release);
  if (record != nullptr) (*record)["106"] = normalized;
}

double Tarnwick::EffectParamsOfPlug::NormalizedValue(int index) const {
  // An index outside the table reads as 0.
  return mPlug.Params().Contains(index) ? mPlug.Params().At(index).Normalized() : 0.0;
}

double Tarnwick::EffectParamsOfPlug::NormalizedDefault(int index) const {
  if (!mPlug.Params().Contains(index)) return 0.0;
  const Parameter& parameter = mPlug.Params().At(index);
  // The default is held in real units and converted here.
  return parameter.ToNormalized(parameter.Default());
}

void Tarnwick::EffectParamsOfPlug::SetNormalizedFromUi(int index, double normalized) {
  mPlug.SetParameterValueFromUi(index, normalized);
}

void Tarnwick::EffectParamsOfPlug::ResetActiveEffects() { mPlug.mEffectHandover.PostResetActive(); }

bool Tarnwick::EffectParamsOfPlug::FxChainLocked() const {
  const double value = mPlug.Params().At(param::kFxChainLock).Value();
  // Uses the same truncation rule as the analog-out switch.
  return std::isfinite(value) && std::trunc(value) != 0.0;
}

// Uses the same mapping as the kPolyphony case in ApplyParamToEngine.
int Tarnwick::GetPolyphonyVoices() const { return 8 * PolyphonyChips(Params().At(param::kPolyphony).Value()); }

double Tarnwick::GetPatchVolumeDb() const { return Params().At(param::kPatchVolume).Value(); }

double Tarnwick::GetPatchVolumeDefaultDb() const { return Params().At(param::kPatchVolume).Default(); }

}  // namespace tarn
