#pragma once

// The effect class behind each effect type. Every chain slot embeds one
// instance of each class named here: every type 1..12 has its line in the
// table below. A chain built on another table (as tests build one) gives a
// type without a line PassThroughEffect, which leaves the audio unchanged.

#include "dsp/Arpeggiator.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/DigitalChorus.h"
#include "dsp/Distortion.h"
#include "dsp/EQ3Band.h"
#include "dsp/EffectBase.h"
#include "dsp/EffectType.h"
#include "dsp/Flanger.h"
#include "dsp/Phaser.h"
#include "dsp/PitchChorus.h"
#include "dsp/Reverb.h"
#include "dsp/StudioChorus.h"
#include "dsp/SynthChorus.h"

namespace tarn::dsp {

// The class of a type that a table leaves out: the audio passes unchanged.
class PassThroughEffect final : public EffectBase {
 public:
  void ProcessBlock(double*, double*, int) override {}

 protected:
  void ApplySampleRate() override {}
  void ApplyParam(int, double) override {}
  bool WroteSilence(int) const override { return true; }
};

template <EffectType Type>
struct EffectClassOf {
  using Class = PassThroughEffect;
};

// clang-format off
template <> struct EffectClassOf<EffectType::kSynthChorus> { using Class = SynthChorus; };
template <> struct EffectClassOf<EffectType::kStudioChorus> { using Class = StudioChorus; };
template <> struct EffectClassOf<EffectType::kDigitalChorus> { using Class = DigitalChorus; };
template <> struct EffectClassOf<EffectType::kDelay> { using Class = Delay; };
template <> struct EffectClassOf<EffectType::kPhaser> { using Class = Phaser; };
template <> struct EffectClassOf<EffectType::kFlanger> { using Class = Flanger; };
template <> struct EffectClassOf<EffectType::kEq> { using Class = EQ3Band; };
template <> struct EffectClassOf<EffectType::kCompressor> { using Class = Compressor; };
template <> struct EffectClassOf<EffectType::kDistortion> { using Class = Distortion; };
template <> struct EffectClassOf<EffectType::kReverb> { using Class = Reverb; };
template <> struct EffectClassOf<EffectType::kPitchChorus> { using Class = PitchChorus; };
template <> struct EffectClassOf<EffectType::kArpeggiator> { using Class = Arpeggiator; };
// clang-format on

}  // namespace tarn::dsp
