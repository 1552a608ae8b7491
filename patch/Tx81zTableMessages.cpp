/*
 * Picks the bulk message for one table kind by its name and builds it from the pending
 * Performance, using the table encoders and then BuildUniversalBulk. Only the two micro-tuning
 * kinds run a check that can leave the result empty; the chord and program kinds encode without
 * one.
 */
#include "patch/Tx81zTableMessages.h"

#include <array>

#include "patch/Tx81zTablePacking.h"

namespace tarn {

SysExBytes BuildTableSysEx(std::string_view kindName, int channel, const Performance* pending) {
  if (pending == nullptr) return {};
  if (kindName == "octave") {
    std::array<std::uint8_t, kMicroTuneOctaveDataSize> data{};
    if (!EncodeOctaveMicroTune(pending->tuning, data.data(), data.size())) return {};
    return BuildUniversalBulk(channel, kMicroTuneOctaveHeader, data);
  }
  if (kindName == "full") {
    // EncodeFullMicroTune does not look at fullValid, so the flag is tested here before encoding.
    if (!pending->tuning.fullValid) return {};
    std::array<std::uint8_t, kMicroTuneFullDataSize> data{};
    if (!EncodeFullMicroTune(pending->tuning.microTuneFull, data.data(), data.size())) return {};
    return BuildUniversalBulk(channel, kMicroTuneFullHeader, data);
  }
  if (kindName == "chord") {
    std::array<std::uint8_t, kEffectBlockSize> data{};
    EffectDataToSysEx(pending->effectData, data);
    return BuildUniversalBulk(channel, kEffectHeader, data);
  }
  if (kindName == "program") {
    std::array<std::uint8_t, kProgramTableDataSize> data{};
    EncodeProgramTable(pending->programTable, data);
    return BuildUniversalBulk(channel, kProgramTableHeader, data);
  }
  return {};
}

}  // namespace tarn
