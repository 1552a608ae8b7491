#pragma once
// Which audio devices the settings name, and what takes their place when a
// named device is gone: the driver's default device, whose display name then
// goes into the settings. The instrument has no audio input, so only a
// missing output keeps the stream from starting; the input name is kept
// up to date the same way for the Preferences dialog.

#include <functional>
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
  unsigned preferredRate = 0;  // the device's own rate; 0 when it names none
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

// The driver type to play on when the settings' output device is not one
// of their driver's: a running JACK server's first (JACK lists devices only
// while a server runs), then the settings' own driver (its default device
// takes the missing one's place), then the others in order. hasOutput
// tells whether a driver type lists an output device; none when no type
// does.
std::optional<int> DriverWithOutput(int current, int jack, int driverCount, const std::function<bool(int)>& hasOutput);

// The stream's rate is the settings' when the device offers it (or lists no
// rates), else the device's own rate (its first when it names none); true
// when the settings changed.
bool TakeDeviceRate(HostSettings& settings, const AudioDeviceInfo& device);

}  // namespace tarn::app
