#pragma once
// The buses a host sees, from the plug-in's configuration: an audio input
// bus when it takes audio, one main audio output bus, and one MIDI event bus
// in each direction that it uses. At most one bus of each kind and direction.

#include <string>

#include "framework/PluginConfig.h"
#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

class Vst3Buses {
 public:
  explicit Vst3Buses(const PluginConfig& config);

  Steinberg::int32 Count(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) const;
  // False for a bus that does not exist.
  bool Describe(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                Steinberg::Vst::BusInfo& bus) const;
  bool SetActive(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                 bool active);
  bool IsActive(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) const;
  int OutputChannels() const { return mChannels.outputs; }
  // The speaker arrangement of n channels (mono, stereo, else none).
  static Steinberg::Vst::SpeakerArrangement Arrangement(int channels);

 private:
  // Index of a bus in the tables below; -1 when it does not exist.
  int Slot(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, Steinberg::int32 index) const;

  ChannelCounts mChannels;
  bool mMidiIn = false;
  bool mMidiOut = false;
  bool mActive[4] = {true, true, true, true};  // audio in, audio out, event in, event out
};

}  // namespace tarn::vst3
