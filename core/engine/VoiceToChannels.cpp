/*
 * Copies one voice onto each selected chip channel. For each operator, it writes the five operator
 * register bytes across the mask and then sets waveform and envelope shift channel by channel. The
 * two channel registers come last.
 */
#include "core/engine/VoiceToChannels.h"

#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceRegisterMapping.h"

namespace tarn {

using namespace voice_row;

void ApplyVoiceToChannels(const VoiceParams& voice, ChipArray& array, uint32_t voiceMask) {
  const uint32_t mask = voiceMask & ActiveVoiceMask(array);
  // The reverb rate is read once and given to every operator's envelope shift.
  const int reverbRate = CommonValue(voice, kReverbRate);
  for (int op = 1; op <= 4; ++op) {
    WriteChipsByVoiceMask(array, mask, op, 0x40, OpRegDetuneMultiple(voice, op));
    WriteChipsByVoiceMask(array, mask, op, 0x80, OpRegKeyScaleAttack(voice, op));
    WriteChipsByVoiceMask(array, mask, op, 0xA0, OpRegAmDecay1(voice, op));
    WriteChipsByVoiceMask(array, mask, op, 0xC0, OpRegDetune2Decay2(voice, op));
    WriteChipsByVoiceMask(array, mask, op, 0xE0, OpRegSustainRelease(voice, op));
    // Slot s is channel s % 8 of chip s / 8, so slot 13 is channel 5 of chip 1.
    for (int slot = 0; slot < 32; ++slot) {
      if ((mask & (1u << slot)) == 0) continue;
      OpzChip& chip = array[slot / 8];
      chip.SetWaveform(slot % 8, op, OpValue(voice, op, kOpWaveform), OpValue(voice, op, kOpFrequencyFine));
      chip.SetEnvelopeShift(slot % 8, op, OpValue(voice, op, kOpEgShift), reverbRate);
    }
  }
  WriteChipsByChannelMask(array, mask, 0x20, ChannelRegAlgorithm(voice));
  WriteChipsByChannelMask(array, mask, 0x38, ChannelRegSensitivity(voice));
}

}  // namespace tarn
