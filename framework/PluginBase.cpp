/*
 * Routes parameter values from the host, the editor and the plug-in's UI side into the parameter
 * set, then informs the host and runs the plug-in's hooks in a fixed order. The value setters and
 * gesture calls ignore an index outside the set, and each call back to the host is skipped while
 * no host is attached. MIDI queued on the UI side reaches the audio thread through two queues that
 * DeliverUiMidi drains.
 */
#include "framework/PluginBase.h"

#include <algorithm>

namespace tarn {

PluginBase::PluginBase(const PluginConfig& config)
    : mConfig(config), mParams(config.paramCount), mLatency(config.latency) {}

void PluginBase::SetParameterValueFromHost(int index, double normalized) {
  if (!mParams.Contains(index)) return;
  mParams.At(index).SetNormalized(normalized);
  OnParamChange(index);
}

void PluginBase::RestoreParameterValues(const std::vector<double>& realValues, ParamSource source) {
  // Extra real values are ignored and parameters past the list keep their values; the reset hook
  // runs even for an empty list.
  const int count = std::min(mParams.Count(), static_cast<int>(realValues.size()));
  for (int i = 0; i < count; ++i) mParams.At(i).Set(realValues[static_cast<std::size_t>(i)]);
  OnParamReset(source);
}

int PluginBase::RestoreState(const std::vector<uint8_t>& chunk, int startPos) {
  const int end = UnserializeState(chunk, startPos);
  if (end >= 0) OnParamReset(ParamSource::kPresetRecall);
  return end;
}

void PluginBase::SetParameterValueFromEditor(int index, double normalized) {
  if (!mParams.Contains(index)) return;
  mParams.At(index).SetNormalized(normalized);
  // The host gets the value read back from the parameter, clamped and rounded to the step, not the
  // raw input.
  InformHostOfParamChange(index, mParams.At(index).Normalized());
  OnParamChange(index);
  OnParamChangeUI(index, ParamSource::kEditor);
}

void PluginBase::BeginParameterGestureFromEditor(int index) {
  if (mParams.Contains(index) && mHost != nullptr) mHost->BeginInformHostOfParamChange(index);
}

void PluginBase::EndParameterGestureFromEditor(int index) {
  if (mParams.Contains(index) && mHost != nullptr) mHost->EndInformHostOfParamChange(index);
}

void PluginBase::SetParameterValueFromUi(int index, double normalized) {
  if (!mParams.Contains(index)) return;
  mParams.At(index).SetNormalized(normalized);
  InformHostOfParamChange(index, mParams.At(index).Normalized());
  OnParamChange(index);
}

void PluginBase::SetLatency(int samples) {
  mLatency.store(samples, std::memory_order_relaxed);
  if (mHost != nullptr) mHost->SetLatency(samples);
}

void PluginBase::SendMidiMsg(const MidiMessage& message) {
  if (mHost != nullptr) mHost->SendMidiMsg(message);
}

bool PluginBase::SendMidiMsgFromUI(const MidiMessage& message) {
  MidiMessage queued = message;
  queued.offset = 0;
  return mUiMidi.Push(queued);
}

bool PluginBase::SendSysEx(const SysExMessage& message) { return mUiSysEx.Push(message.data, message.size); }

void PluginBase::DeliverUiMidi() {
  MidiMessage message;
  while (mUiMidi.Pop(message)) ProcessMidiMsg(message);
  int size = 0;
  // Peek gives null once the ring is empty; each message is dropped after the host call, even with
  // no host attached, so the ring still empties.
  while (const uint8_t* bytes = mUiSysEx.Peek(size)) {
    if (mHost != nullptr) mHost->SendSysEx(SysExMessage{0, size, bytes});
    mUiSysEx.Drop();
  }
}

void PluginBase::InformHostOfParamChange(int index, double normalized) {
  if (mHost != nullptr) mHost->InformHostOfParamChange(index, normalized);
}

}  // namespace tarn
