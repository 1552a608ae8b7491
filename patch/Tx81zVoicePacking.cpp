/*
 * Moves voices between VoiceParams and the TX81Z byte layouts. DecodeVcedAced and EncodeVcedAced
 * walk every placed parameter through ForEachPlacedValue, clamping each value to its row's range.
 * The VMEM path goes through the VCED and ACED buffers in two steps: UnpackVmem spreads the packed
 * bytes and bit fields into both buffers, and PackVmem folds them back. Because of this, the
 * per-parameter rules live in one place, and the VMEM code only knows byte and bit positions.
 * Every VMEM encode writes the fixed pitch-envelope bytes.
 */
#include "patch/Tx81zVoicePacking.h"

#include <algorithm>
#include <array>

#include "patch/Tx81zBitFields.h"

namespace tarn {
namespace {

// These fixed bytes go to VCED 87..92 on every encode; decoding never reads them into the voice.
constexpr std::array<std::uint8_t, 6> kPitchEnvelopeBytes = {99, 99, 99, 50, 50, 50};
constexpr std::size_t kVcedPitchEnvelopeOffset = 87;
constexpr std::size_t kVmemPitchEnvelopeOffset = 67;

// VMEM: ten bytes per operator block from 10 x s, two more from 73 + 2 x s.
constexpr std::size_t kVmemOperatorBlockSize = 10;
constexpr std::size_t kVmemOperatorExtraOffset = 73;
constexpr std::size_t kVmemAcedCommonOffset = 81;  // reverb rate, foot pitch, foot amplitude
constexpr std::size_t kAcedCommonOffset = 20;
// Operator blocks fill 0..39, the common values fill 40..56, the name fills 57..66, the pitch
// envelope fills 67..72, the operator extras fill 73..80, and the ACED common values fill 81..83.
constexpr std::size_t kVmemUsedSize = 84;          // the rest of the 128 bytes is zero

// Byte positions inside one VCED operator block.
enum VcedOperatorByte : std::size_t {
  kVcedAttackRate = 0,
  kVcedDecay1Rate = 1,
  kVcedDecay2Rate = 2,
  kVcedReleaseRate = 3,
  kVcedDecay1Level = 4,
  kVcedLevelScaling = 5,
  kVcedRateScaling = 6,
  kVcedEgBiasSensitivity = 7,
  kVcedAmplitudeModEnable = 8,
  kVcedVelocitySensitivity = 9,
  kVcedOutputLevel = 10,
  kVcedFrequency = 11,
  kVcedDetune = 12,
};

// Byte positions inside one ACED operator block.
enum AcedOperatorByte : std::size_t {
  kAcedFixedFrequency = 0,
  kAcedFixedRange = 1,
  kAcedFrequencyFine = 2,
  kAcedWaveform = 3,
  kAcedEgShift = 4,
};

// VCED numbers of the common values that VMEM packs into bit fields.
enum VcedCommonByte : std::size_t {
  kVcedAlgorithm = 52,
  kVcedFeedback = 53,
  kVcedLfoSpeed = 54,
  kVcedLfoSync = 58,
  kVcedLfoWave = 59,
  kVcedPitchModSensitivity = 60,
  kVcedAmpModSensitivity = 61,
  kVcedTranspose = 62,
  kVcedPolyMono = 63,
  kVcedPitchBendRange = 64,
  kVcedPortamentoMode = 65,
  kVcedPortamentoTime = 66,
  kVcedFootVolume = 67,
  kVcedSustain = 68,
  kVcedPortamentoFootSwitch = 69,
  kVcedChorus = 70,
  kVcedModWheelPitch = 71,
};

// Calls visit(voice index, block, byte position) for every value that has a
// place in VCED or ACED; the operator switches have none.
template <typename Visit>
void ForEachPlacedValue(Visit&& visit) {
  // Operators are numbered 1 to the operator count. Tx81zOperatorBlockPosition gives each
  // operator's block slot, so the parameter index and the byte position can follow different
  // orders.
  for (int op = 1; op <= kVoiceOperatorCount; ++op) {
    const int slot = Tx81zOperatorBlockPosition(op);
    for (int row = 0; row < kOperatorParamRows; ++row) {
      const OperatorParamDescriptor& descriptor = OperatorParamTable[row];
      const int index = OperatorParamIndex(op, row);
      // Operator rows in neither block have no byte position and are skipped; this is how the
      // operator switches are left out.
      if (descriptor.block == Tx81zBlock::Vced) {
        visit(index, Tx81zBlock::Vced, static_cast<std::size_t>(descriptor.offset + kVcedOperatorBlockSize * slot));
      } else if (descriptor.block == Tx81zBlock::Aced) {
        visit(index, Tx81zBlock::Aced, static_cast<std::size_t>(descriptor.offset + kAcedOperatorBlockSize * slot));
      }
    }
  }
  // Common rows use their descriptor's number directly as the byte position in the block the
  // descriptor names.
  for (int row = 0; row < kCommonParamRows; ++row) {
    const CommonParamDescriptor& descriptor = CommonParamTable[row];
    visit(CommonParamIndex(row), descriptor.block, static_cast<std::size_t>(descriptor.number));
  }
}

void UnpackVmem(const std::uint8_t* vmem, std::array<std::uint8_t, kVcedSize>& vced,
                std::array<std::uint8_t, kAcedSize>& aced) {
  // Zero-filling first means that any buffer byte that VMEM does not carry reads as 0.
  vced.fill(0);
  aced.fill(0);
  // VMEM keeps the four operator blocks in the same slot order as VCED and ACED, so slot s maps
  // straight across.
  for (std::size_t s = 0; s < 4; ++s) {
    const std::uint8_t* in = vmem + kVmemOperatorBlockSize * s;
    std::uint8_t* v = vced.data() + kVcedOperatorBlockSize * s;
    std::uint8_t* a = aced.data() + kAcedOperatorBlockSize * s;
    v[kVcedAttackRate] = in[0];
    v[kVcedDecay1Rate] = in[1];
    v[kVcedDecay2Rate] = in[2];
    v[kVcedReleaseRate] = in[3];
    v[kVcedDecay1Level] = in[4];
    v[kVcedLevelScaling] = in[5];
    // VMEM byte 6 packs velocity sensitivity in bits 0-2, EG bias sensitivity in bits 3-5 and the
    // amplitude modulation enable in bit 6.
    v[kVcedVelocitySensitivity] = ReadBits(in[6], 0, 3);
    v[kVcedEgBiasSensitivity] = ReadBits(in[6], 3, 3);
    v[kVcedAmplitudeModEnable] = ReadBits(in[6], 6, 1);
    v[kVcedOutputLevel] = in[7];
    v[kVcedFrequency] = in[8];
    v[kVcedDetune] = ReadBits(in[9], 0, 3);
    v[kVcedRateScaling] = ReadBits(in[9], 3, 2);
    // Each slot's two extra bytes sit after all the operator blocks: slot 3 uses 79 and 80, which
    // ends right before the ACED common bytes at 81.
    const std::uint8_t* extra = vmem + kVmemOperatorExtraOffset + 2 * s;
    a[kAcedFixedRange] = ReadBits(extra[0], 0, 3);
    a[kAcedFixedFrequency] = ReadBits(extra[0], 3, 1);
    a[kAcedEgShift] = ReadBits(extra[0], 4, 2);
    a[kAcedFrequencyFine] = ReadBits(extra[1], 0, 4);
    a[kAcedWaveform] = ReadBits(extra[1], 4, 3);
  }
  // Byte 40 packs algorithm, feedback and LFO sync. For example, algorithm 4, feedback 7 and sync
  // 1 give 4 | 56 | 64 = 124.
  vced[kVcedAlgorithm] = ReadBits(vmem[40], 0, 3);
  vced[kVcedFeedback] = ReadBits(vmem[40], 3, 3);
  vced[kVcedLfoSync] = ReadBits(vmem[40], 6, 1);
  // The four consecutive VCED numbers from LFO speed upward map to VMEM 41..44 in the same order.
  for (std::size_t i = 0; i < 4; ++i) vced[kVcedLfoSpeed + i] = vmem[41 + i];  // speed, delay, pitch and amp depth
  vced[kVcedLfoWave] = ReadBits(vmem[45], 0, 2);
  vced[kVcedAmpModSensitivity] = ReadBits(vmem[45], 2, 2);
  vced[kVcedPitchModSensitivity] = ReadBits(vmem[45], 4, 3);
  vced[kVcedTranspose] = vmem[46];
  vced[kVcedPitchBendRange] = vmem[47];
  vced[kVcedPortamentoMode] = ReadBits(vmem[48], 0, 1);
  vced[kVcedPortamentoFootSwitch] = ReadBits(vmem[48], 1, 1);
  vced[kVcedSustain] = ReadBits(vmem[48], 2, 1);
  vced[kVcedPolyMono] = ReadBits(vmem[48], 3, 1);
  vced[kVcedChorus] = ReadBits(vmem[48], 4, 1);
  vced[kVcedPortamentoTime] = vmem[49];
  vced[kVcedFootVolume] = vmem[50];
  for (std::size_t i = 0; i < 6; ++i) vced[kVcedModWheelPitch + i] = vmem[51 + i];  // wheel and breath ranges
  // The name bytes are copied raw; DecodeVcedAced never reads them, so they stay only in the
  // buffer.
  for (std::size_t i = 0; i < kTx81zNameLength; ++i) vced[kVcedNameOffset + i] = vmem[kVmemNameOffset + i];
  for (std::size_t i = 0; i < 6; ++i) vced[kVcedPitchEnvelopeOffset + i] = vmem[kVmemPitchEnvelopeOffset + i];
  for (std::size_t i = 0; i < 3; ++i) aced[kAcedCommonOffset + i] = vmem[kVmemAcedCommonOffset + i];
}

void PackVmem(const std::array<std::uint8_t, kVcedSize>& vced, const std::array<std::uint8_t, kAcedSize>& aced,
              std::span<std::uint8_t, kVmemVoiceSize> vmem) {
  // Zero-filling covers bytes 84..127, which PackVmem never writes.
  std::fill(vmem.begin(), vmem.end(), std::uint8_t{0});
  for (std::size_t s = 0; s < 4; ++s) {
    std::uint8_t* out = vmem.data() + kVmemOperatorBlockSize * s;
    const std::uint8_t* v = vced.data() + kVcedOperatorBlockSize * s;
    const std::uint8_t* a = aced.data() + kAcedOperatorBlockSize * s;
    out[0] = v[kVcedAttackRate];
    out[1] = v[kVcedDecay1Rate];
    out[2] = v[kVcedDecay2Rate];
    out[3] = v[kVcedReleaseRate];
    out[4] = v[kVcedDecay1Level];
    out[5] = v[kVcedLevelScaling];
    // Each field goes into its own bit range, so they can be ORed together. This holds only while
    // every value fits its width, which EncodeVcedAced's clamping is meant to keep.
    out[6] = PlaceBits(v[kVcedVelocitySensitivity], 0, 3) | PlaceBits(v[kVcedEgBiasSensitivity], 3, 3) |
             PlaceBits(v[kVcedAmplitudeModEnable], 6, 1);
    out[7] = v[kVcedOutputLevel];
    out[8] = v[kVcedFrequency];
    out[9] = PlaceBits(v[kVcedDetune], 0, 3) | PlaceBits(v[kVcedRateScaling], 3, 2);
    std::uint8_t* extra = vmem.data() + kVmemOperatorExtraOffset + 2 * s;
    extra[0] = PlaceBits(a[kAcedFixedRange], 0, 3) | PlaceBits(a[kAcedFixedFrequency], 3, 1) | PlaceBits(a[kAcedEgShift], 4, 2);
    extra[1] = PlaceBits(a[kAcedFrequencyFine], 0, 4) | PlaceBits(a[kAcedWaveform], 4, 3);
  }
  // Packs byte 40 as the inverse of the UnpackVmem read, with the same bit positions.
  vmem[40] = PlaceBits(vced[kVcedAlgorithm], 0, 3) | PlaceBits(vced[kVcedFeedback], 3, 3) | PlaceBits(vced[kVcedLfoSync], 6, 1);
  for (std::size_t i = 0; i < 4; ++i) vmem[41 + i] = vced[kVcedLfoSpeed + i];
  vmem[45] = PlaceBits(vced[kVcedLfoWave], 0, 2) | PlaceBits(vced[kVcedAmpModSensitivity], 2, 2) |
             PlaceBits(vced[kVcedPitchModSensitivity], 4, 3);
  vmem[46] = vced[kVcedTranspose];
  vmem[47] = vced[kVcedPitchBendRange];
  vmem[48] = PlaceBits(vced[kVcedPortamentoMode], 0, 1) | PlaceBits(vced[kVcedPortamentoFootSwitch], 1, 1) |
             PlaceBits(vced[kVcedSustain], 2, 1) | PlaceBits(vced[kVcedPolyMono], 3, 1) | PlaceBits(vced[kVcedChorus], 4, 1);
  vmem[49] = vced[kVcedPortamentoTime];
  vmem[50] = vced[kVcedFootVolume];
  for (std::size_t i = 0; i < 6; ++i) vmem[51 + i] = vced[kVcedModWheelPitch + i];
  for (std::size_t i = 0; i < kTx81zNameLength; ++i) vmem[kVmemNameOffset + i] = vced[kVcedNameOffset + i];
  for (std::size_t i = 0; i < 6; ++i) vmem[kVmemPitchEnvelopeOffset + i] = vced[kVcedPitchEnvelopeOffset + i];
  for (std::size_t i = 0; i < 3; ++i) vmem[kVmemAcedCommonOffset + i] = aced[kAcedCommonOffset + i];
  // Ties the last copied byte to the end of the used area, so a change to either constant fails to
  // compile.
  static_assert(kVmemAcedCommonOffset + 3 == kVmemUsedSize);
}

}  // namespace

void DecodeVcedAced(const std::uint8_t* vced, const std::uint8_t* aced, VoiceParams& voice, int* clampCount) {
  // Defaults come first, so that skipped values (operator switches, or a null buffer) end up with
  // their default values.
  SetVoiceDefaults(voice);
  ForEachPlacedValue([&](int index, Tx81zBlock block, std::size_t place) {
    const std::uint8_t* source = block == Tx81zBlock::Vced ? vced : aced;
    // A null source skips only the values placed in that block; the other block's values are still
    // read.
    if (source == nullptr) return;  // keeps its default
    const int raw = source[place];
    const int value = std::clamp(raw, VoiceParamMin(index), VoiceParamMax(index));
    // The counter only goes up here. DecodeVmemVoice resets it, while direct callers see the count
    // added to their own.
    if (value != raw && clampCount != nullptr) ++*clampCount;
    voice.values[index] = value;
  });
}

void EncodeVcedAced(const VoiceParams& voice, std::string_view name, std::span<std::uint8_t, kVcedSize> vced,
                    std::span<std::uint8_t, kAcedSize> aced) {
  // Zero-filling means that a byte no row places is 0 in the output, apart from the name and the
  // pitch envelope written below.
  std::fill(vced.begin(), vced.end(), std::uint8_t{0});
  std::fill(aced.begin(), aced.end(), std::uint8_t{0});
  ForEachPlacedValue([&](int index, Tx81zBlock block, std::size_t place) {
    // Clamping before narrowing keeps an out-of-range stored value from wrapping when it becomes a
    // byte.
    const int value = std::clamp(static_cast<int>(voice.values[index]), VoiceParamMin(index), VoiceParamMax(index));
    std::uint8_t* target = block == Tx81zBlock::Vced ? vced.data() : aced.data();
    target[place] = static_cast<std::uint8_t>(value);
  });
  for (std::size_t i = 0; i < kTx81zNameLength; ++i) {
    // A name shorter than 10 characters is padded with blanks; a longer one is cut at 10 bytes.
    const char c = i < name.size() ? name[i] : ' ';
    vced[kVcedNameOffset + i] = static_cast<std::uint8_t>(c & 0x7F);
  }
  // These bytes are written last, so they override anything a row might have placed at 87..92.
  std::copy(kPitchEnvelopeBytes.begin(), kPitchEnvelopeBytes.end(), vced.begin() + kVcedPitchEnvelopeOffset);
}

bool DecodeVmemVoice(const std::uint8_t* bytes, std::size_t size, VoiceParams& voice, int* clampCount) {
  // The reset happens before the checks, so a failed decode also reports 0 clamps.
  if (clampCount != nullptr) *clampCount = 0;
  // All checks come before any write, so the voice stays unchanged on failure.
  if (bytes == nullptr || size != kVmemVoiceSize || !AllSevenBit(bytes, size)) return false;
  std::array<std::uint8_t, kVcedSize> vced;
  std::array<std::uint8_t, kAcedSize> aced;
  // The temporary buffers are filled whole by UnpackVmem before they are read.
  UnpackVmem(bytes, vced, aced);
  DecodeVcedAced(vced.data(), aced.data(), voice, clampCount);
  return true;
}

void EncodeVmemVoice(const VoiceParams& voice, std::string_view name, std::span<std::uint8_t, kVmemVoiceSize> out) {
  std::array<std::uint8_t, kVcedSize> vced;
  std::array<std::uint8_t, kAcedSize> aced;
  EncodeVcedAced(voice, name, vced, aced);
  PackVmem(vced, aced, out);
}

void EncodeVmemImage(std::span<const VoiceParams, kVmemVoiceCount> voices,
                     std::span<const std::string_view, kVmemVoiceCount> names,
                     std::span<std::uint8_t, kVmemImageSize> out) {
  for (std::size_t i = 0; i < kVmemVoiceCount; ++i) {
    // Each voice gets its own 128-byte window at offset 128 x i, so the 32 writes never overlap.
    EncodeVmemVoice(voices[i], names[i], out.subspan(kVmemVoiceSize * i).first<kVmemVoiceSize>());
  }
}

}  // namespace tarn
