#pragma once
// Writes a voice's operator and channel registers to chip channels.

#include <cstdint>

#include "core/engine/ChipArray.h"
#include "patch/VoiceParams.h"

namespace tarn {

// Operator registers (0x40, 0x80, 0xA0, 0xC0, 0xE0, waveform, envelope shift)
// of OP1..OP4 and channel registers 0x20 and 0x38 on every channel of the
// voice mask (bit 8c + n, limited to the active chips). Total levels, key
// codes and LFO registers are left to the caller.
void ApplyVoiceToChannels(const VoiceParams& voice, ChipArray& array, uint32_t voiceMask);

}  // namespace tarn
