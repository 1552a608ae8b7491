/*
 * Answers a VST3 host's questions about buses for a plug-in with at most one bus of each kind:
 * audio in, audio out, MIDI in and MIDI out. Slot turns a media type, direction and index into one
 * of four slots, or -1 where the configuration has no such bus. Count, Describe, SetActive and
 * IsActive all go through it, so a bus the configuration leaves out is never counted, described or
 * switched.
 */
#include "vst3/Vst3Buses.h"

#include "vst3/Vst3Strings.h"

namespace tarn::vst3 {

using namespace Steinberg;

namespace {

enum Slot { kAudioIn = 0, kAudioOut = 1, kEventIn = 2, kEventOut = 3 };
// Indexed by Slot value, so the order must follow the enum.
constexpr const char* kNames[] = {"Input", "Output", "MIDI Input", "MIDI Output"};

}  // namespace

Vst3Buses::Vst3Buses(const PluginConfig& config) : mMidiIn(config.midiIn), mMidiOut(config.midiOut) {
  // A channel layout that fails to parse falls back to no inputs and two outputs.
  if (!ParseChannelIo(config.channelIo, mChannels)) mChannels = ChannelCounts{0, 2};
}

int Vst3Buses::Slot(Vst::MediaType type, Vst::BusDirection dir, int32 index) const {
  // Each kind has one bus at most, so only index 0 can exist.
  if (index != 0) return -1;
  if (type == Vst::kAudio) {
    if (dir == Vst::kInput) return mChannels.inputs > 0 ? kAudioIn : -1;
    return mChannels.outputs > 0 ? kAudioOut : -1;
  }
  if (type == Vst::kEvent) {
    if (dir == Vst::kInput) return mMidiIn ? kEventIn : -1;
    return mMidiOut ? kEventOut : -1;
  }
  return -1;
}

int32 Vst3Buses::Count(Vst::MediaType type, Vst::BusDirection dir) const { return Slot(type, dir, 0) >= 0 ? 1 : 0; }

bool Vst3Buses::Describe(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) const {
  const int slot = Slot(type, dir, index);
  if (slot < 0) return false;
  bus = Vst::BusInfo{};
  bus.mediaType = type;
  bus.direction = dir;
  bus.busType = Vst::kMain;
  bus.flags = Vst::BusInfo::kDefaultActive;
  // Event buses report one channel.
  bus.channelCount = slot == kAudioIn ? mChannels.inputs : (slot == kAudioOut ? mChannels.outputs : 1);
  CopyToField16(kNames[slot], bus.name, sizeof bus.name / sizeof bus.name[0]);
  return true;
}

bool Vst3Buses::SetActive(Vst::MediaType type, Vst::BusDirection dir, int32 index, bool active) {
  const int slot = Slot(type, dir, index);
  if (slot < 0) return false;
  mActive[slot] = active;
  return true;
}

bool Vst3Buses::IsActive(Vst::MediaType type, Vst::BusDirection dir) const {
  const int slot = Slot(type, dir, 0);
  return slot >= 0 && mActive[slot];
}

Vst::SpeakerArrangement Vst3Buses::Arrangement(int channels) {
  if (channels == 1) return Vst::SpeakerArr::kMono;
  if (channels == 2) return Vst::SpeakerArr::kStereo;
  return Vst::SpeakerArr::kEmpty;
}

}  // namespace tarn::vst3
