// The idle handler: the UI side's heartbeat, every 20 ms on the UI thread.
// It takes in what the audio thread left for it (the Performance snapshot,
// the rings, the meters and display values), serves the requests other
// threads raised as atomic flags, and drives the hardware link and the
// editor. A flag is taken by one atomic exchange, so a request raised while
// a tick runs is served by the next one.
#include <array>
#include <bitset>
#include <cstdio>

#include "core/base/Log.h"
#include "core/plugin/IdleControlValues.h"
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"

namespace tarn {

namespace {

constexpr int kPerformanceStateTag = 204;
constexpr int kPartCount = 8;
constexpr int kFieldsPerPart = 4;
constexpr int kSoloField = 3;

}  // namespace

void Tarnwick::OnIdle() {
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    SyncAudioSnapshot();
  }
  StepHardwareLink();
  if (mPushPerformanceState.exchange(false, std::memory_order_acq_rel)) {
    nlohmann::json state = nlohmann::json::object();
    AppendPerformanceState(state);
    SendJsonToEditor(kPerformanceStateTag, state);
  }
  SendParamChangesToEditor();
  ApplyMidiLearnEvents();
  ApplyCcActions();
  ApplyPresetSteps();
  if (mResendAllParams.exchange(false, std::memory_order_acq_rel)) ResendAllParamsToEditor();
  MidiPortRestore();
  PollHardwareSysEx();
  HostSysExIn();
  ReportDroppedMidi();
  SendControlValues();
  mEditorBridge.ReportFailures();
  TrackEditorSize();
  SaveWindowState(false);
}

// The audio thread only counts what the full MIDI queue dropped; the first
// time anything was, the log says so, once for the plug-in's life.
void Tarnwick::ReportDroppedMidi() {
  if (mDroppedMidiReported) return;
  const uint64_t dropped = mMidiQueue.Dropped();
  if (dropped == 0) return;
  mDroppedMidiReported = true;
  Log("MIDI: the block's queue of %d messages was full; %llu dropped, note-ons before note-offs",
      mMidiQueue.Capacity(), static_cast<unsigned long long>(dropped));
}

void Tarnwick::StepHardwareLink() {
  mUnitModeWait.Step();
  StepDumpJob();
  StepHardwareTransfer();
  StepModeSwitch();
  if (!HardwareDumpJobRuns()) {
    StepHardwareSendQueue();
    StepDeferredHardwareSends();
  }
  CheckDumpRequestTimeout();
  CheckPerformanceSendTimeout();
  StepChannelProbe();
  EndExpiredProbeReplyWait();
}

void Tarnwick::EvaluateInEditor(const char* format, int index, double value) {
  EditorMessages* editor = Editor();
  if (editor == nullptr) return;
  char script[64];
  std::snprintf(script, sizeof script, format, index, value);
  editor->EvaluateJavaScript(script);
}

void Tarnwick::SendParamChangesToEditor() {
  // A controller turned quickly leaves many records: the editor gets each
  // parameter once per tick, with its latest value. The host already knows
  // nothing of these changes and is not told.
  std::array<double, param::kMappableCount> latest{};
  std::bitset<param::kMappableCount> changed;
  ParamChangeRecord record;
  while (mParamChangeRing.PopInto(record)) {
    if (record.index < 0 || record.index >= param::kMappableCount) continue;
    latest[static_cast<std::size_t>(record.index)] = record.normalized;
    changed.set(static_cast<std::size_t>(record.index));
  }
  if (changed.none()) return;
  for (int index = 0; index < param::kMappableCount; ++index) {
    if (changed.test(static_cast<std::size_t>(index))) {
      EvaluateInEditor("SPVFD(%i, %f)", index, latest[static_cast<std::size_t>(index)]);
    }
  }
}

void Tarnwick::ApplyMidiLearnEvents() {
  bool applied = false;
  MidiLearnRecord record;
  while (mMidiLearnRing.PopInto(record)) {
    // A parameter's controller is set as the editor sets its map
    // parameter, so the host hears of it.
    if (!midi_learn::IsLearnableController(record.controller) || !midi_learn::IsValidTarget(record.target)) continue;
    AssignLearnTarget(record.target, record.controller);
    applied = true;
  }
  if (!applied) return;
  mMidiLearnTarget.store(-1, std::memory_order_release);
  SendMidiLearnState();
}

void Tarnwick::ApplyCcActions() {
  std::array<int, kPartCount * kFieldsPerPart> latest{};
  std::bitset<kPartCount * kFieldsPerPart> received;
  CcActionRecord record;
  while (mCcActionRing.PopInto(record)) {
    if (record.part < 0 || record.part >= kPartCount || record.field < 0 || record.field >= kFieldsPerPart) continue;
    const auto slot = static_cast<std::size_t>(record.part * kFieldsPerPart + record.field);
    latest[slot] = record.value;
    received.set(slot);
  }
  for (int slot = 0; slot < kPartCount * kFieldsPerPart; ++slot) {
    if (!received.test(static_cast<std::size_t>(slot))) continue;
    const int part = slot / kFieldsPerPart;
    const int field = slot % kFieldsPerPart;
    const int value = latest[static_cast<std::size_t>(slot)];
    if (field == kSoloField) {
      if (mSoloPart.exchange(value, std::memory_order_acq_rel) != value) {
        mPushPerformanceState.store(true, std::memory_order_release);
      }
      continue;
    }
    static constexpr std::array<PerformanceEditKind, 3> kFieldKinds{
        PerformanceEditKind::Pan, PerformanceEditKind::Volume, PerformanceEditKind::Mute};
    PerformanceEdit edit;
    edit.kind = static_cast<int32_t>(kFieldKinds[static_cast<std::size_t>(field)]);
    edit.part = part;
    edit.index = -1;
    edit.value = value;
    QueuePerformanceEdit(edit, "");  // a refused edit is dropped without a word
  }
}

void Tarnwick::ApplyPresetSteps() {
  int steps = 0;
  int step = 0;
  while (mPresetStepRing.PopInto(step)) steps += step;
  if (steps != 0) StepPreset(steps);
}

void Tarnwick::ResendAllParamsToEditor() {
  for (int index = 0; index < kNumParams; ++index) {
    EvaluateInEditor("SPVFD(%i, %f)", index, Params().At(index).Normalized());
  }
}

void Tarnwick::SendControlValues() {
  // The meters fall whether or not anyone looks at them.
  const float peakL = DecayMeterPeak(mMeterPeakL);
  const float peakR = DecayMeterPeak(mMeterPeakR);
  const std::array<double, kControlTagCount> values{
      MeterDb(peakL),
      MeterDb(peakR),
      (mPitchBendValue.load(std::memory_order_relaxed) + 1.0) * 0.5,
      mModWheelValue.load(std::memory_order_relaxed),
      mSingleControllers.volume.load(std::memory_order_relaxed),
      mHostTempo.load(std::memory_order_relaxed) / 1000.0,
  };
  const EditorMessages* editor = Editor();
  if (editor == nullptr || !editor->PageVisible()) return;
  // A value the page already shows costs its web view a script and the
  // page a store update 50 times a second for nothing.
  const uint64_t refreshes = editor->PageRefreshes();
  const bool all = editor != mControlValuesPage || refreshes != mControlValuesRefresh;
  mControlValuesPage = editor;
  mControlValuesRefresh = refreshes;
  for (int tag = 0; tag < kControlTagCount; ++tag) {
    const auto at = static_cast<std::size_t>(tag);
    if (!all && values[at] == mSentControlValues[at]) continue;
    mSentControlValues[at] = values[at];
    EvaluateInEditor("SCVFD(%i, %f)", tag, values[at]);
  }
}

}  // namespace tarn
