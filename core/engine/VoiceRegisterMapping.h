#pragma once
// Translation of a TX81Z voice and the player's controllers into OPZ register
// bytes: operator registers, channel registers, LFO depths, total levels and
// note pitch. Pure functions, shared by both tone generators.

#include <array>
#include <cstdint>

#include "patch/VoiceParams.h"

namespace tarn {

// Pitch range the chip can play, in MIDI note numbers.
inline constexpr double kLowestChipPitch = 13.0;
inline constexpr double kHighestChipPitch = 108.984375;

// Folds a pitch by whole octaves into 13 <= pitch < 109.
double FoldPitchIntoChipRange(double pitch);
int FoldKeyIntoChipRange(int key);

// Operator register bytes of operator n (1..4).
uint8_t OpRegDetuneMultiple(const VoiceParams& voice, int op);   // 0x40
uint8_t OpRegKeyScaleAttack(const VoiceParams& voice, int op);   // 0x80
uint8_t OpRegAmDecay1(const VoiceParams& voice, int op);         // 0xA0
uint8_t OpRegDetune2Decay2(const VoiceParams& voice, int op);    // 0xC0
uint8_t OpRegSustainRelease(const VoiceParams& voice, int op);   // 0xE0

// Channel registers.
uint8_t ChannelRegAlgorithm(const VoiceParams& voice);    // 0x20: right on, feedback, algorithm
uint8_t ChannelRegSensitivity(const VoiceParams& voice);  // 0x38: PM and AM sensitivity

// Chip LFO registers of a voice.
uint8_t LfoRateRegister(const VoiceParams& voice);     // 0x18
uint8_t LfoControlRegister(const VoiceParams& voice);  // 0x1B: sync and wave of LFO 1

struct LfoDepths {
  uint8_t am;     // chip AM depth 0..127
  uint8_t pm;     // chip PM depth 0..127
  uint8_t pmSum;  // summed PM depth 0..255
};

// LFO depths from the voice, the three controllers (0..1) and the LFO delay's
// depth scale (0..255).
LfoDepths ComputeLfoDepths(const VoiceParams& voice, double modWheel, double foot, double breath,
                           int delayScale);

// What a sounding note brings to its operator levels. The defaults are "none":
// a Single-mode note sets key, velocity, foot, volume and breath only.
struct LevelInputs {
  int key = -1;              // -1 counts as 60
  int velocity = 100;        // MIDI velocity
  double foot = 1.0;         // 0..1
  int volume = 127;          // 0..127
  double breath = 0.0;       // 0..1
  int partVolume = -1;       // 0..99, -1 none
  int noteShift = 0;         // semitones
  int velocityValue = -1;    // 0..255 replaces the velocity curve, -1 none
  int carrierAttenuation = 0;
  int baseAttenuation = -1;  // 0..255 replaces volume or part volume, -1 none

  friend bool operator==(const LevelInputs&, const LevelInputs&) = default;
};

// Total levels of OP1, OP2, OP3, OP4 (0..127, 127 silent).
std::array<uint8_t, 4> ComputeOperatorLevels(const VoiceParams& voice, const LevelInputs& in);

// Velocity attenuation for a velocity value c and a sensitivity 0..7.
int VelocityLevel(int velocityValue, int sensitivity);

// Pitch in semitones of a note: transpose, note shift, breath pitch bias,
// detune (0..14, 7 none), master tune (cents) and pitch bend (-1..1).
double ComputeNotePitch(const VoiceParams& voice, double notePitch, double masterTuneCents, double bend,
                        double breath, int noteShift, int detune);

struct KeyCode {
  uint8_t code;      // octave << 4 | note code
  uint8_t fraction;  // 0..63
};

// Chip key code and key fraction of a pitch, clamped to the chip's range.
KeyCode PitchToKeyCode(double pitch);

// A MIDI controller value 0..127 on the 0..99 scale.
int ControllerTo99(int value);

}  // namespace tarn
