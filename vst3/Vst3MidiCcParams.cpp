/*
 * Names, defaults and MIDI messages for the controller parameters. Each id maps to a channel-1
 * message built from a clamped value.
 */
#include "vst3/Vst3MidiCcParams.h"

#include <algorithm>
#include <cmath>

#include "framework/MidiControllerNames.h"

namespace tarn::vst3 {

std::string CcParamTitle(int id) {
  if (id == kChannelPressureParamId) return "Channel Aftertouch";
  if (id == kPitchBendParamId) return "Pitch Bend";
  return MidiControllerName(id - kFirstCcParamId);
}

double CcParamDefault(int id) { return id == kPitchBendParamId ? 0.5 : 0.0; }

MidiMessage CcParamMessage(int id, double value, int offset) {
  // NaN or infinity becomes 0.
  const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
  MidiMessage message;
  message.offset = offset;
  if (id == kPitchBendParamId) {
    // v = 0 gives 0, v = 0.5 gives 8192, and v = 1 gives 16384, which clamps to 16383.
    const int bend = std::clamp(8192 + static_cast<int>((2.0 * v - 1.0) * 8192.0), 0, 16383);
    message.status = 0xE0;
    message.data1 = static_cast<uint8_t>(bend & 0x7F);
    // The low 7 bits go first, then the high 7 bits.
    message.data2 = static_cast<uint8_t>(bend >> 7);
  } else if (id == kChannelPressureParamId) {
    message.status = 0xD0;
    // Channel pressure carries a single data byte.
    message.data1 = static_cast<uint8_t>(static_cast<int>(v * 127.0));
  } else {
    message.status = 0xB0;
    message.data1 = static_cast<uint8_t>(CcParamSlot(id) & 0x7F);
    message.data2 = static_cast<uint8_t>(static_cast<int>(v * 127.0));
  }
  return message;
}

}  // namespace tarn::vst3
