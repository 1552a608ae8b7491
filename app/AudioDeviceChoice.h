#pragma once
// Which audio devices the settings name, and what takes their place when a
// named device is gone: the driver's default device, whose display name then
// goes into the settings. The instrument has no audio input, so only a
// missing output keeps the stream from starting; the input name is kept
// up to date the same way for the Preferences dialog.

#include <optional>
#include <string>
#include <vector>

#include "app/HostSettings.h"

namespace tarn::app {

struct AudioDeviceInfo {
  unsigned id = 0;
  std::string name;  // as the audio API reports it
  unsigned inputs = 0;
  unsigned outputs = 0;
  bool defaultInput = false;
  bool defaultOutput = false;
  std::vector<unsigned> sampleRates;
};

// One probe of a driver's devices, in the API's order.
struct AudioDeviceList {
  std::vector<AudioDeviceInfo> devices;
  // The defaults stay from an earlier probe until a later one finds a
  // flagged device.
  std::optional<unsigned> defaultInput;
  std::optional<unsigned> defaultOutput;

  // Replaces the devices and updates the defaults.
  void Update(std::vector<AudioDeviceInfo> probed);
  const AudioDeviceInfo* Find(unsigned id) const;
  std::vector<unsigned> InputIds() const;
  std::vector<unsigned> OutputIds() const;
  // The first device whose display name is name, byte for byte.
  std::optional<unsigned> FindByDisplayName(const std::string& name) const;
  std::string DisplayName(unsigned id) const;
};

// A name as the settings keep it: the text after the first colon when
// there is one (nothing trimmed), else the whole name.
std::string AudioDisplayName(const std::string& name);

struct AudioChoice {
  std::optional<unsigned> input;
  std::optional<unsigned> output;
  // A named device was replaced by a default: the settings changed.
  bool replaced = false;
};

// Resolves the settings' device names against the list, replacing missing
// ones by the defaults (settings are updated).
AudioChoice ChooseAudioDevices(HostSettings& settings, const AudioDeviceList& list);

}  // namespace tarn::app
