/*
 * Turns the values of a voice record and the controller positions into what the chips are given:
 * register bytes, LFO depths, operator attenuation levels, pitches and key codes. Every function
 * here is free and keeps no state; most read the record through OpValue and CommonValue and look
 * values up in the shared tables. A note's pitch goes through ComputeNotePitch and then
 * PitchToKeyCode, and operator levels add volume, velocity, breath EG bias and key scaling per
 * operator.
 */
#include "core/engine/VoiceRegisterMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceTables.h"

namespace tarn {

using namespace voice_row;
namespace {

// 0..99 voice setting to the 0..255 scale.
int Scale99(int x) { return x * 165 >> 6; }

// A 0..1 controller on the 0..127 scale (NaN counts as 0).
int ControllerTo127(double value) {
  // The negated test also sends NaN and negatives to 0; otherwise the value is rounded, e.g. 0.5
  // gives 63.5 + 0.5, which truncates to 64.
  if (!(value > 0.0)) return 0;
  if (value >= 1.0) return 127;
  return static_cast<int>(value * 127.0 + 0.5);
}

std::size_t Index(int i) { return static_cast<std::size_t>(i); }

bool IsFixedFrequency(const VoiceParams& voice, int op) { return OpValue(voice, op, kOpFixedFrequency) != 0; }

const CoarseFrequency& Coarse(const VoiceParams& voice, int op) {
  return CoarseFrequencyTable[Index(std::clamp(OpValue(voice, op, kOpFrequency), 0, 63))];
}

}  // namespace

// Folding moves by as many whole octaves as needed in one step, so the work
// stays bounded whatever the input.
double FoldPitchIntoChipRange(double pitch) {
  if (!std::isfinite(pitch)) return kLowestChipPitch;
  // Both steps end with the pitch in 13 up to but below 109: 130 drops two octaves to 106 and 109
  // drops one to 97; on the low side 0 rises two octaves to 24 and 12.5 rises one to 24.5.
  if (pitch >= 109.0) pitch -= 12.0 * (std::floor((pitch - 109.0) / 12.0) + 1.0);
  if (pitch < 13.0) pitch += 12.0 * std::ceil((13.0 - pitch) / 12.0);
  return pitch;
}

int FoldKeyIntoChipRange(int key) {
  const long long k = key;
  // The same folding on whole keys, done in long long so that key - 109 or 13 - key cannot
  // overflow int; 120 becomes 108, and 5 becomes 17 through the ceiling division (8 + 11) / 12 =
  // 1.
  if (k >= 109) return static_cast<int>(k - 12 * ((k - 109) / 12 + 1));
  if (k < 13) return static_cast<int>(k + 12 * ((13 - k + 11) / 12));
  return key;
}

uint8_t OpRegDetuneMultiple(const VoiceParams& voice, int op) {
  if (IsFixedFrequency(voice, op)) {
    // A fixed-frequency operator puts its range in bits 4..6 and the top four bits of its 0..63
    // frequency in the low nibble, in place of detune and multiple.
    return static_cast<uint8_t>(((OpValue(voice, op, kOpFixedRange) & 7) << 4) |
                                (std::clamp(OpValue(voice, op, kOpFrequency), 0, 63) >> 2));
  }
  // The chip's detune 1 is sign and magnitude: stored 0..6 become 7, 6, 5, 0, 1, 2, 3.
  const int detune = OpValue(voice, op, kOpDetune);
  const int dt1 = detune >= 3 ? detune - 3 : 4 + (3 - detune);
  return static_cast<uint8_t>(((dt1 & 7) << 4) | Coarse(voice, op).multiple);
}

uint8_t OpRegKeyScaleAttack(const VoiceParams& voice, int op) {
  return static_cast<uint8_t>(((OpValue(voice, op, kOpRateScaling) & 3) << 6) |
                              (IsFixedFrequency(voice, op) ? 0x20 : 0) |
                              (OpValue(voice, op, kOpAttackRate) & 0x1F));
}

uint8_t OpRegAmDecay1(const VoiceParams& voice, int op) {
  return static_cast<uint8_t>((OpValue(voice, op, kOpAmEnable) != 0 ? 0x80 : 0) |
                              (OpValue(voice, op, kOpDecay1Rate) & 0x1F));
}

uint8_t OpRegDetune2Decay2(const VoiceParams& voice, int op) {
  return static_cast<uint8_t>((Coarse(voice, op).detune2 << 6) | (OpValue(voice, op, kOpDecay2Rate) & 0x1F));
}

uint8_t OpRegSustainRelease(const VoiceParams& voice, int op) {
  // The stored decay 1 level is inverted for the chip: 15 becomes 0 and 0 becomes 15.
  return static_cast<uint8_t>(((15 - OpValue(voice, op, kOpDecay1Level)) & 15) << 4 |
                              (OpValue(voice, op, kOpReleaseRate) & 0x0F));
}

uint8_t ChannelRegAlgorithm(const VoiceParams& voice) {
  return static_cast<uint8_t>(0x80 | ((CommonValue(voice, kFeedback) << 3) & 0x38) |
                              (CommonValue(voice, kAlgorithm) & 7));
}

uint8_t ChannelRegSensitivity(const VoiceParams& voice) {
  return static_cast<uint8_t>(((CommonValue(voice, kPitchModSensitivity) << 4) & 0x70) |
                              (CommonValue(voice, kAmpModSensitivity) & 3));
}

uint8_t LfoRateRegister(const VoiceParams& voice) {
  return LfoSpeedTable[Index(std::clamp(CommonValue(voice, kLfoSpeed), 0, 99))];
}

uint8_t LfoControlRegister(const VoiceParams& voice) {
  // Only the lowest bit of the sync value survives the shift and mask, landing in bit 4; the wave
  // takes bits 0..1.
  return static_cast<uint8_t>(((CommonValue(voice, kLfoSync) << 4) & 0x1F) | (CommonValue(voice, kLfoWave) & 3));
}

LfoDepths ComputeLfoDepths(const VoiceParams& voice, double modWheel, double foot, double breath,
                           int delayScale) {
  const int mw = ControllerTo127(modWheel);
  const int ft = ControllerTo127(foot);
  const int br = ControllerTo127(breath);
  const int scale = std::clamp(delayScale, 0, 255);
  // Each controller term reaches about 253 at full range (255 * 127 * 2 >> 8), while the depth
  // term is scaled by the LFO delay factor, 255 giving 254; the total is capped at 255 by the
  // callers below.
  auto sum = [&](CommonRow wheel, CommonRow footRange, CommonRow breathRange, CommonRow depth) {
    return (Scale99(CommonValue(voice, wheel)) * mw * 2 >> 8) +
           (Scale99(CommonValue(voice, footRange)) * ft * 2 >> 8) +
           (Scale99(CommonValue(voice, breathRange)) * br * 2 >> 8) +
           (Scale99(CommonValue(voice, depth)) * scale >> 8);
  };
  const int pm = std::min(sum(kModWheelPitch, kFootPitch, kBreathPitch, kLfoPitchModDepth), 255);
  const int am = std::min(sum(kModWheelAmplitude, kFootAmplitude, kBreathAmplitude, kLfoAmpModDepth), 255);
  // Negative sums are taken as 0; AM depth goes through AmDepthCurve, and the PM sum appears both
  // halved and whole.
  return LfoDepths{AmDepthCurve[Index(std::max(am, 0))], static_cast<uint8_t>(std::max(pm, 0) >> 1),
                   static_cast<uint8_t>(std::max(pm, 0))};
}

int VelocityLevel(int velocityValue, int sensitivity) {
  if (sensitivity == 0) return 0;
  // Sensitivity 0 adds nothing; otherwise e.g. sensitivity 7 with value 128 gives 112 - 14 + 15 =
  // 113.
  return sensitivity * std::clamp(velocityValue, 0, 255) / 8 - 2 * sensitivity + 15;
}

std::array<uint8_t, 4> ComputeOperatorLevels(const VoiceParams& voice, const LevelInputs& in) {
  // A slot with no key (-1) is levelled as key 60.
  const int key = in.key < 0 ? 60 : in.key;
  const int pitch = FoldKeyIntoChipRange(key + in.noteShift + CommonValue(voice, kTranspose) - 24);
  const int keyPitch = std::clamp(pitch, 13, 108);

  int base;
  // An explicit base attenuation wins; without it, a negative part volume selects the 0..127
  // volume doubled (127 gives 0, 0 gives 254), else the part's 0..99 volume inverted.
  if (in.baseAttenuation >= 0) {
    base = std::min(in.baseAttenuation, 255);
  } else if (in.partVolume < 0) {
    base = (127 - std::clamp(in.volume, 0, 127)) * 2;
  } else {
    base = 255 - Scale99(std::clamp(in.partVolume, 0, 99));
  }
  const int footVolume = Scale99(CommonValue(voice, kFootVolume));
  const int ft = ControllerTo127(in.foot);
  // Foot volume adds attenuation that the foot controller takes away: with foot volume 255 and
  // foot at 127, 255 - 253 leaves 2.
  const int volumeTerm = LevelCurve[Index(std::clamp(base + footVolume - (footVolume * ft >> 7), 0, 255))];

  const int algorithm = CommonValue(voice, kAlgorithm) & 7;
  const int breathBias = Scale99(std::clamp(CommonValue(voice, kBreathEgBias), 0, 99));
  const int bt = ControllerTo127(in.breath);

  std::array<uint8_t, 4> levels{};
  for (int op = 1; op <= 4; ++op) {
    const int output = std::clamp(OpValue(voice, op, kOpOutputLevel), 0, 99);
    // Output level 0 gives attenuation 127, and 99 gives 0.
    const int k = output == 0 ? 127 : 99 - output;
    const int offset = CarrierOffsetTable[Index(algorithm)][Index(op - 1)];

    int velocity = 0;
    const int sensitivity = std::clamp(OpValue(voice, op, kOpVelocitySensitivity), 0, 7);
    if (sensitivity != 0) {
      const int c = in.velocityValue >= 0 ? std::min(in.velocityValue, 255)
                                          : VelocityCurve[Index(std::clamp(in.velocity, 1, 127))];
      velocity = VelocityLevel(c, sensitivity);
    }
    // Carriers (OP1 always, the others where the algorithm gives an offset)
    // carry the volume and the part's attenuation.
    if (op == 1 || offset != 0) velocity += std::clamp(in.carrierAttenuation, 0, 255) + volumeTerm;

    int egBias = 0;
    const int e = std::clamp(OpValue(voice, op, kOpEgBiasSensitivity), 0, 7);
    if (e != 0 && breathBias != 0) {
      // The sensitivity 1..7 is stretched to 0..255 (7 gives 255), and breath reduces the bias as
      // it rises.
      egBias = LevelCurve[Index(std::clamp(((e * 255 + 6) / 7) * (breathBias - (bt * breathBias >> 7)) >> 8, 0, 255))];
    }

    int keyScaling = 0;
    const int levelScaling = std::clamp(OpValue(voice, op, kOpLevelScaling), 0, 99);
    // Key scaling starts at pitch 24; the curve index runs from 0 up to (108 - 24) / 3 = 28.
    if (levelScaling != 0 && keyPitch >= 24) {
      keyScaling = Scale99(levelScaling) * KeyLevelCurve[Index((keyPitch - 24) / 3)] >> 8;
    }

    // Scaling, velocity and EG bias count at half weight; the result is limited to 0..127.
    const int total = offset + k + (keyScaling + velocity + egBias) / 2;
    levels[Index(op - 1)] = static_cast<uint8_t>(std::clamp(total, 0, 127));
  }
  return levels;
}

double ComputeNotePitch(const VoiceParams& voice, double notePitch, double masterTuneCents, double bend,
                        double breath, int noteShift, int detune) {
  const double b = std::isnan(bend) ? 0.0 : std::clamp(bend, -1.0, 1.0);
  // Bend maps to a position around 64: -1 gives 0, and 1 gives 128, limited to 127.
  const int position = std::clamp(static_cast<int>(std::lround(b * 64.0)) + 64, 0, 127);
  const int range = std::clamp(CommonValue(voice, kPitchBendRange), 0, 12);
  const double bendOffset = BendTable[Index(range)][Index(position)] / 64.0;

  const int biasSetting = CommonValue(voice, kBreathPitchBias);
  const int d = std::min(std::abs(biasSetting - 50), 49);
  const int x = ControllerTo127(breath) * BreathBiasTable[Index(d)];
  // The bias grows with the distance of the setting from 50 (at most 49); settings below 50 make
  // it negative, with the eighth rounded away from zero, and it is kept within ±3072 64ths.
  const int bias = std::clamp(biasSetting >= 50 ? x / 8 : -((x + 7) / 8), -3072, 3072);

  double p = std::floor(notePitch * 64.0) / 64.0 + noteShift + CommonValue(voice, kTranspose) - 24;
  p = FoldPitchIntoChipRange(p);
  // The detune row is taken before the breath bias moves the pitch: a folded pitch of 60 gives (60
  // - 13) / 4 = 11.
  const int row = std::clamp((static_cast<int>(p) - 13) / 4, 0, 23);
  p = FoldPitchIntoChipRange(p + bias / 64.0);

  // Detune, master tune and bend are added after folding, so the result may leave the folded
  // range; PitchToKeyCode limits it.
  return p + PartDetuneTable[Index(row)][Index(std::clamp(detune, 0, 14))] / 64.0 + masterTuneCents / 100.0 +
         bendOffset;
}

KeyCode PitchToKeyCode(double pitch) {
  if (!(pitch > kLowestChipPitch)) return KeyCode{0, 0};  // also NaN
  if (pitch >= kHighestChipPitch) return KeyCode{126, 63};
  const double whole = std::floor(pitch);
  const int c = std::clamp(static_cast<int>(whole), 13, 108) - 13;
  const int step = c % 12;
  // step + step / 3 skips every fourth code in an octave, so steps 0..11 become 0, 1, 2, 4, 5, 6,
  // 8, 9, 10, 12, 13, 14; pitch 60.5 gives c = 47, octave 3, step 11, code 0x3E and fraction 32.
  const int code = ((c / 12) << 4) | (step + step / 3);
  const int fraction = std::clamp(static_cast<int>((pitch - whole) * 64.0 + 0.5), 0, 63);
  return KeyCode{static_cast<uint8_t>(code), static_cast<uint8_t>(fraction)};
}

int ControllerTo99(int value) {
  if (value < 0) return 0;
  // Negative values give 0 and values above 127 count as 127, which maps to 12700 / 128 = 99.
  return std::min(value, 127) * 100 / 128;
}

}  // namespace tarn
