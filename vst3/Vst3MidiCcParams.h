#pragma once
// The controller parameters of MIDI channel 1: a host that maps MIDI
// controllers to parameters (IMidiMapping) sends controllers 0..127,
// channel pressure and pitch bend as changes of these, and the processor
// turns each change back into the MIDI message it stands for.

#include <string>

#include "framework/MidiMessage.h"

namespace tarn::vst3 {

inline constexpr int kFirstCcParamId = 0x10002;       // controller n: 0x10002 + n
inline constexpr int kChannelPressureParamId = 0x10082;
inline constexpr int kPitchBendParamId = 0x10083;
inline constexpr int kCcParamCount = 130;

inline bool IsCcParamId(int id) { return id >= kFirstCcParamId && id <= kPitchBendParamId; }
// 0..129 for an id of IsCcParamId.
inline int CcParamSlot(int id) { return id - kFirstCcParamId; }
inline int CcParamIdOfSlot(int slot) { return kFirstCcParamId + slot; }

// "Channel Aftertouch", "Pitch Bend", or the controller's name.
std::string CcParamTitle(int id);
// 0.5 for pitch bend (the centre), else 0.
double CcParamDefault(int id);

// The message a change to normalised value v stands for, on MIDI channel 1:
// controller n with (int)(v x 127); channel pressure with (int)(v x 127);
// pitch bend 8192 + (int)((2v - 1) x 8192), clamped to 0..16383. v is
// clamped to 0..1 first.
MidiMessage CcParamMessage(int id, double value, int offset);

}  // namespace tarn::vst3
