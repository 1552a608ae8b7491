/*
 * Matches the settings' device names against one probe of a driver's devices and fills in what is
 * missing. Display names drop the API's text up to the first colon, and those names are what the
 * settings keep. A missing device gives way to the list's default, whose name is written back into
 * the settings. It also orders the driver types to try for an output device, and picks a sample
 * rate the device offers.
 */
#include "app/AudioDeviceChoice.h"

#include <algorithm>

namespace tarn::app {

std::string AudioDisplayName(const std::string& name) {
  // Example: "card:Speakers" gives "Speakers" and "a:b:c" gives "b:c"; a name without a colon
  // comes back whole.
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

void AudioDeviceList::Update(std::vector<AudioDeviceInfo> probed) {
  devices = std::move(probed);
  // Within one probe, the last flagged device wins. A probe that flags none leaves the earlier
  // defaults in place.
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
    // When display names repeat, the first device in the API's order is the one chosen.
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
  // A default is only taken if its id is in the current list, since it may have been kept from an
  // earlier probe. The name is written back only when the list has some input device.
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

std::optional<int> DriverWithOutput(int current, int jack, int driverCount, const std::function<bool(int)>& hasOutput) {
  std::vector<int> order;
  // JACK comes first, then the current type. An out-of-range value (-1 when there is no JACK) and
  // a duplicate (jack == current) are skipped. Example: current 0, jack 2, count 3 gives the order
  // 2, 0, 1.
  for (int type : {jack, current}) {
    if (type >= 0 && type < driverCount && std::find(order.begin(), order.end(), type) == order.end()) {
      order.push_back(type);
    }
  }
  for (int type = 0; type < driverCount; ++type) {
    if (std::find(order.begin(), order.end(), type) == order.end()) order.push_back(type);
  }
  for (int type : order) {
    if (hasOutput(type)) return type;
  }
  return std::nullopt;
}

bool TakeDeviceRate(HostSettings& settings, const AudioDeviceInfo& device) {
  const std::vector<unsigned>& rates = device.sampleRates;
  // Example: settings at 48000 with rates {44100, 96000} and a preferred rate of 96000 give 96000.
  // With no preferred rate they give 44100. An empty rate list leaves the settings alone and
  // returns false.
  if (rates.empty() || std::find(rates.begin(), rates.end(), static_cast<unsigned>(settings.sampleRate)) != rates.end()) {
    return false;
  }
  const bool preferredOffered =
      device.preferredRate != 0 && std::find(rates.begin(), rates.end(), device.preferredRate) != rates.end();
  settings.sampleRate = static_cast<int>(preferredOffered ? device.preferredRate : rates.front());
  return true;
}

}  // namespace tarn::app
