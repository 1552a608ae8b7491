#pragma once
// The standalone's processing entry for one 64-frame block: the MIDI
// messages and then the System Exclusive messages that the inputs queued
// since the last block go to the plug-in at offset 0, in arrival order; then
// the plug-in renders the block (it delivers the editor's queued messages
// itself). The host's clock runs at 120 beats per minute from the stream's
// start, with the transport stopped, as the headless host's does.

#include "app/MidiIntake.h"
#include "framework/PluginBase.h"

namespace tarn::app {

class StandaloneProcessor {
 public:
  static constexpr int kBlockFrames = 64;

  StandaloneProcessor(PluginBase& plug, MidiIntake& intake) : mPlug(plug), mIntake(intake) {}

  // UI thread, while no stream runs: the plug-in's rate and block size,
  // its OnReset, and the clock back to 0.
  void Reset(double sampleRate);

  // Audio thread: one block into left and right (64 frames each).
  void ProcessBlock(double* left, double* right);

 private:
  PluginBase& mPlug;
  MidiIntake& mIntake;
  double mSampleRate = 48000.0;
  long long mPosition = 0;
};

}  // namespace tarn::app
