#include "app/AudioDeviceChoice.h"

namespace tarn::app {

std::string AudioDisplayName(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

void AudioDeviceList::Update(std::vector<AudioDeviceInfo> probed) {
  devices = std::move(probed);
  for (const AudioDeviceInfo& device : devices) {
    if (device.defaultInput) defaultInput = device.id;
    if (device.defaultOutput) defaultOutput = device.id;
  }
}

const AudioDeviceInfo* AudioDeviceList::Find(unsigned id) const {
  for (const AudioDeviceInfo& device : devices) {
    if (device.id == id) return &device;
  }
  return nullptr;
}

std::vector<unsigned> AudioDeviceList::InputIds() const {
  std::vector<unsigned> ids;
  for (const AudioDeviceInfo& device : devices) {
    if (device.inputs > 0) ids.push_back(device.id);
  }
  return ids;
}

std::vector<unsigned> AudioDeviceList::OutputIds() const {
  std::vector<unsigned> ids;
  for (const AudioDeviceInfo& device : devices) {
    if (device.outputs > 0) ids.push_back(device.id);
  }
  return ids;
}

std::optional<unsigned> AudioDeviceList::FindByDisplayName(const std::string& name) const {
  for (const AudioDeviceInfo& device : devices) {
    if (AudioDisplayName(device.name) == name) return device.id;
  }
  return std::nullopt;
}

std::string AudioDeviceList::DisplayName(unsigned id) const {
  const AudioDeviceInfo* device = Find(id);
  return device == nullptr ? std::string() : AudioDisplayName(device->name);
}

AudioChoice ChooseAudioDevices(HostSettings& settings, const AudioDeviceList& list) {
  AudioChoice choice;
  choice.input = list.FindByDisplayName(settings.audioInDevice);
  choice.output = list.FindByDisplayName(settings.audioOutDevice);
  if (!choice.input && list.defaultInput && list.Find(*list.defaultInput) != nullptr) {
    choice.input = list.defaultInput;
    if (!list.InputIds().empty()) settings.audioInDevice = list.DisplayName(*list.defaultInput);
    choice.replaced = true;
  }
  if (!choice.output && list.defaultOutput && list.Find(*list.defaultOutput) != nullptr) {
    choice.output = list.defaultOutput;
    if (!list.OutputIds().empty()) settings.audioOutDevice = list.DisplayName(*list.defaultOutput);
    choice.replaced = true;
  }
  return choice;
}

}  // namespace tarn::app
