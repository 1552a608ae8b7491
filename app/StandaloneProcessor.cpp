/*
 * Reset must run before streaming: it matches the plug-in's block size to the fixed 64-frame calls
 * and restarts the frame count that the clock is derived from.
 */
#include "app/StandaloneProcessor.h"

namespace tarn::app {

void StandaloneProcessor::Reset(double sampleRate) {
  mSampleRate = sampleRate;
  mPosition = 0;
  mPlug.SetBlockSize(kBlockFrames);
  mPlug.SetSampleRate(sampleRate);
  mPlug.OnReset();
}

void StandaloneProcessor::ProcessBlock(double* left, double* right) {
  MidiMessage message;
  while (mIntake.PopShort(message)) {
    message.offset = 0;
    mPlug.ProcessMidiMsg(message);
  }
  while (const MidiIntake::SysExRecord* record = mIntake.PeekSysEx()) {
    SysExMessage sysEx;
    sysEx.offset = 0;
    sysEx.size = record->size;
    sysEx.data = record->data;
    mPlug.ProcessSysEx(sysEx);
    // The message points at the record's bytes, so the record is dropped only after ProcessSysEx
    // returned.
    mIntake.DropSysEx();
  }
  TimeInfo time;
  if (mSampleRate > 0.0) time.ppqPos = static_cast<double>(mPosition) * time.tempo / (60.0 * mSampleRate);
  mPlug.SetTimeInfo(time);
  double* outputs[2] = {left, right};
  mPlug.ProcessBlock(nullptr, outputs, kBlockFrames);
  mPosition += kBlockFrames;
}

}  // namespace tarn::app
