#include "tools/factory/measure/StrikeTimes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/engine/ChipRateResampler.h"
#include "core/engine/PerformanceEngine.h"
#include "core/engine/PerformanceTables.h"
#include "core/engine/VoiceFields.h"
#include "core/engine/VoiceTables.h"
#include "dsp/EffectType.h"

namespace tarn::factory {

namespace {

using namespace voice_row;

constexpr double kChipRate = ChipRateResampler::kChipRate;

// A part's triangle LFO (its vibrato, and the pan effect's sweep) takes
// 65536 phase steps, one step of VibratoStepTable per tick.
double TrianglePeriod(int speed) {
  return 65536.0 / VibratoStepTable[static_cast<std::size_t>(speed)] * PerformanceEngine::kTickSamples / kChipRate;
}

// A chip LFO counts 256 positions down, one or (at the speed's fraction of
// the steps) two per step; a step lasts 2^shift chip samples.
double ChipLfoPeriod(int speed, bool sampleAndHold) {
  const int table = LfoSpeedTable[static_cast<std::size_t>(speed)];
  const int shift = sampleAndHold ? std::max(18 - ((speed * 660) >> 12), 3) : std::max(18 - (table >> 4), 3);
  const double fraction = sampleAndHold ? 0.0 : static_cast<double>(table & 15) / 16.0;
  return 256.0 / (1.0 + fraction) * std::ldexp(1.0, shift) / kChipRate;
}

bool LfoHeard(const VoiceParams& voice) {
  if (CommonValue(voice, kLfoPitchModDepth) > 0 && CommonValue(voice, kPitchModSensitivity) > 0) return true;
  if (CommonValue(voice, kLfoAmpModDepth) == 0 || CommonValue(voice, kAmpModSensitivity) == 0) return false;
  for (int op = 1; op <= 4; ++op) {
    if (OpValue(voice, op, kOpAmEnable) != 0) return true;
  }
  return false;
}

double Value(const nlohmann::json& effects, const std::string& key) {
  const auto found = effects.find(key);
  return found != effects.end() && found->is_number() ? found->get<double>() : 0.0;
}

// The slowest LFO rate of an effect slot in hertz, as each effect maps its
// knobs (dsp/SynthChorus.cpp, StudioChorus.cpp, DigitalChorus.cpp,
// Phaser.cpp, Flanger.cpp, PitchChorus.cpp, and the reverbs' cores
// HallCore.cpp, PlateCore.cpp, RoomCore.cpp); 0 for an effect without one.
double EffectLfoHz(const nlohmann::json& effects, int slot) {
  const std::string prefix = "fx" + std::to_string(slot) + ".";
  const auto p = [&](int i) { return std::clamp(Value(effects, prefix + "p" + std::to_string(i)), 0.0, 1.0); };
  switch (static_cast<dsp::EffectType>(std::lround(Value(effects, prefix + "type") * 15.0))) {
    case dsp::EffectType::kSynthChorus: {
      constexpr std::array<double, 6> kRows = {0.51, 0.86, 7.1, 0.6, 1.08, 6.7};  // model * 3 + mode
      const int model = std::round(p(0)) >= 1.0 ? 1 : 0;
      const int mode = std::clamp(static_cast<int>(std::round(2.0 * p(1))), 0, 2);
      return kRows[static_cast<std::size_t>(model * 3 + mode)];
    }
    case dsp::EffectType::kStudioChorus: {
      constexpr std::array<double, 4> kModes = {0.25, 0.25, 0.5, 0.5};
      return kModes[static_cast<std::size_t>(std::clamp(static_cast<int>(std::round(3.0 * p(0))), 0, 3))];
    }
    case dsp::EffectType::kDigitalChorus:
      return 0.05 * std::pow(120.0, p(0));
    case dsp::EffectType::kPhaser:
      return 0.05 * std::pow(200.0, p(0));
    case dsp::EffectType::kFlanger:
      return 0.05 * std::pow(160.0, p(0));
    case dsp::EffectType::kPitchChorus:
      return 0.05 * std::pow(120.0, p(5));
    case dsp::EffectType::kReverb: {
      constexpr std::array<double, 3> kModes = {0.41, 0.7, 0.71};  // hall, plate, room
      return kModes[static_cast<std::size_t>(std::clamp(static_cast<int>(std::round(2.0 * p(0))), 0, 2))];
    }
    default:
      return 0.0;
  }
}

}  // namespace

double SlowestModulationSeconds(const Performance& performance, const nlohmann::json& effects) {
  double slowest = 0.0;
  const bool sweepsPan = performance.common.effectSelect == 2 && performance.effectData.panSelect == 0;
  bool first = true;
  for (int p = 0; p < kPerformancePartCount; ++p) {
    if (performance.common.parts[static_cast<std::size_t>(p)].maxNotes == 0) continue;
    const VoiceParams& voice = performance.partVoices[static_cast<std::size_t>(p)];
    // The pan effect follows the first sounding part's triangle.
    const bool pans = sweepsPan && first;
    first = false;
    const bool heard = LfoHeard(voice);
    if (!pans && !heard) continue;
    // Which of its LFOs a part hears depends on its LFO choice: both count.
    const int speed = std::clamp(CommonValue(voice, kLfoSpeed), 0, 99);
    slowest = std::max(slowest, TrianglePeriod(speed));
    if (heard) {
      slowest = std::max(slowest, ChipLfoPeriod(speed, CommonValue(voice, kLfoWave) == kLfoWaveSampleAndHold));
    }
  }
  for (int slot = 1; slot <= 5; ++slot) {
    const double hz = EffectLfoHz(effects, slot);
    if (hz > 0.0) slowest = std::max(slowest, 1.0 / hz);
  }
  return slowest;
}

double StrikeSpan(double slowestSeconds) { return std::clamp(slowestSeconds, kMinStrikeSpan, kMaxStrikeSpan); }

std::vector<double> StrikeDelays(double span) {
  // Steps of the golden ratio's fraction, folded into the span: they lie
  // evenly over it, and a faster modulation (whose period divides the span
  // or nearly) still meets them at scattered points of its cycle.
  constexpr double kStep = 0.6180339887498949;
  std::vector<double> delays;
  for (int k = 0; k < kStrumStrikeTimes; ++k) delays.push_back(span * std::fmod(k * kStep, 1.0));
  return delays;
}

}  // namespace tarn::factory
