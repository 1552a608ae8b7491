#pragma once

#include <array>
#include <cstdint>

namespace tarn {

// One System Exclusive message from the host, carried from the render loop
// to the idle handler: its sample offset in the block and its bytes as the
// host delivered them.
struct HostSysExRecord {
  static constexpr int kMaxSize = 4104;
  int32_t offset = 0;
  int32_t size = 0;  // 1..kMaxSize
  std::array<uint8_t, kMaxSize> data{};
};

// A parameter that a controller changed on the audio thread, for the editor.
struct ParamChangeRecord {
  int64_t index = 0;
  double normalized = 0.0;
};

// MIDI learn caught a controller for the selected target.
struct MidiLearnRecord {
  int target = -1;
  int controller = -1;
};

// A controller learned for a Performance part's pan, volume, mute or solo.
struct CcActionRecord {
  int part = 0;   // 0..7
  int field = 0;  // 0 pan, 1 volume, 2 mute, 3 solo
  int value = 0;  // 0..127
};

}  // namespace tarn
