#pragma once

#include <cstdint>

#include "core/fm/OpzChip.h"

namespace tarn::test {

// Programs one channel as a single sine: algorithm 0 (only OP1 is heard),
// OP1 at full level with an instant attack, multiple 1, no detune, and the
// other operators silenced by their total level.
inline void ProgramSineChannel(OpzChip& chip, int channel, uint8_t keyCode, uint8_t fraction = 0)
{
    const uint8_t mask = static_cast<uint8_t>(1u << channel);
    chip.WriteRegister(static_cast<uint8_t>(0x20 + channel), 0x80); // right on, feedback 0, algorithm 0
    chip.SetKeyCode(channel, keyCode);
    chip.SetKeyFraction(channel, fraction);
    for (int op = 1; op <= 4; ++op) {
        chip.WriteOperatorRegister(mask, op, 0x40, 0x01);                 // detune 0, multiple 1
        chip.WriteOperatorRegister(mask, op, 0x60, op == 1 ? 0 : 127);    // total level
        chip.WriteOperatorRegister(mask, op, 0x80, 0x1F);                 // attack rate 31
        chip.WriteOperatorRegister(mask, op, 0xA0, 0x00);
        chip.WriteOperatorRegister(mask, op, 0xC0, 0x00);
        chip.WriteOperatorRegister(mask, op, 0xE0, 0x0F);                 // sustain at full level, fast release
        chip.SetWaveform(channel, op, 0, 0);
    }
}

} // namespace tarn::test
