/*
 * Adapts the plug to the interfaces the state-chunk and SysEx code use, forwarding each call to
 * the plug, its effect parameters, its parameter set or its learned controllers. Accessors by
 * index check Contains first and answer 0.0 for unknown indices instead of calling At. The Quietly
 * setters only constrain and store a value; engine updates, change notices and mirror refreshes
 * are separate calls the caller makes.
 */
#include "core/plugin/PlugStateLinks.h"

#include "core/plugin/Tarnwick.h"

namespace tarn {

double StateChunkPluginOfPlug::NormalizedValue(int index) const { return mPlug.mEffectParams.NormalizedValue(index); }

double StateChunkPluginOfPlug::NormalizedDefault(int index) const {
  return mPlug.mEffectParams.NormalizedDefault(index);
}

void StateChunkPluginOfPlug::SetNormalizedFromUi(int index, double normalized) {
  mPlug.mEffectParams.SetNormalizedFromUi(index, normalized);
}

void StateChunkPluginOfPlug::ResetActiveEffects() { mPlug.mEffectParams.ResetActiveEffects(); }

double StateChunkPluginOfPlug::PatchVolumeDb() const { return mPlug.GetPatchVolumeDb(); }

double StateChunkPluginOfPlug::PatchVolumeDefaultDb() const { return mPlug.GetPatchVolumeDefaultDb(); }

void StateChunkPluginOfPlug::SetPatchVolumeDb(double db, nlohmann::json* record) { mPlug.SetPatchVolumeDb(db, record); }

bool StateChunkPluginOfPlug::FxChainLocked() const { return mPlug.mEffectParams.FxChainLocked(); }

double StateChunkPluginOfPlug::RealValue(int index) const {
  return mPlug.Params().Contains(index) ? mPlug.Params().At(index).Value() : 0.0;
}

double StateChunkPluginOfPlug::Minimum(int index) const {
  return mPlug.Params().Contains(index) ? mPlug.Params().At(index).Minimum() : 0.0;
}

double StateChunkPluginOfPlug::Maximum(int index) const {
  return mPlug.Params().Contains(index) ? mPlug.Params().At(index).Maximum() : 0.0;
}

double StateChunkPluginOfPlug::ToNormalized(int index, double real) const {
  return mPlug.Params().Contains(index) ? mPlug.Params().At(index).ToNormalized(real) : 0.0;
}

void StateChunkPluginOfPlug::SetParamRealQuietly(int index, double real) {
  if (!mPlug.Params().Contains(index)) return;
  Parameter& parameter = mPlug.Params().At(index);
  // Constrain clamps the value into range before it is stored.
  parameter.Set(parameter.Constrain(real));
}

void StateChunkPluginOfPlug::SetParamNormalizedQuietly(int index, double normalized) {
  if (!mPlug.Params().Contains(index)) return;
  Parameter& parameter = mPlug.Params().At(index);
  // Normalized values are converted to real values first and constrained after, so out-of-range
  // inputs are clamped too.
  parameter.Set(parameter.Constrain(parameter.FromNormalized(normalized)));
}

void StateChunkPluginOfPlug::ApplyParamToEngine(int index) {
  // The restoring thread is never the audio thread: the engine takes the
  // value at the start of its next block.
  if (mPlug.OnAudioThread()) {
    // On the audio thread the value can go to the engine directly; any other thread posts the
    // index to mEngineHandover.
    mPlug.ApplyParamToEngine(index);
  } else {
    mPlug.mEngineHandover.Post(index);
  }
}

void StateChunkPluginOfPlug::OnParamChange(int index) { mPlug.OnParamChange(index); }

void StateChunkPluginOfPlug::RefreshParamMirror() { mPlug.RefreshParamMirror(); }

int StateChunkPluginOfPlug::PresetNavController(int slot) const { return mPlug.mLearnedControllers.PresetNav(slot); }

void StateChunkPluginOfPlug::SetPresetNavController(int slot, int controller) {
  // The setter posts the change while the getter reads the current value, so a read right after a
  // set may not yet show it.
  mPlug.mLearnedControllers.PostPresetNav(slot, controller);
}

int StateChunkPluginOfPlug::PartFieldController(int slot) const { return mPlug.mLearnedControllers.PartField(slot); }

void StateChunkPluginOfPlug::SetPartFieldController(int slot, int controller) {
  mPlug.mLearnedControllers.PostPartField(slot, controller);
}

// force is passed on unchanged to the plug's resync request.
void StateChunkPluginOfPlug::ResyncCcMap(bool force) { mPlug.RequestCcMapResync(force); }

void StateChunkPluginOfPlug::SyncAudioSnapshot() { mPlug.SyncAudioSnapshot(); }

void SysExReceiverPluginOfPlug::SetVoiceParamRaw(int index, int raw) { mPlug.SetVoiceParamRaw(index, raw); }

void SysExReceiverPluginOfPlug::RequestFadeRamp(double seconds) { mPlug.RequestFadeRamp(seconds); }

// All-notes-off from SysEx maps to the plug's Single-mode notes-off request.
void SysExReceiverPluginOfPlug::RequestAllNotesOff() { mPlug.RequestSingleNotesOff(); }

void SysExReceiverPluginOfPlug::SyncAudioSnapshot() { mPlug.SyncAudioSnapshot(); }

}  // namespace tarn
