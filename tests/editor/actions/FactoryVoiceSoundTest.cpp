// Every factory voice, loaded as the page loads it, played low, middle and
// high, soft and hard: it sounds, it does not clip, it carries no DC, and a
// pitched voice sounds at the pitch of its key. The drums and the sound
// effects have no pitch of their own. One test per category, so that a
// failure names the sounds to look at; the levels, the pitch error and the
// brightness of each note are printed for the sound designer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "editor/library/FactoryPresetTable.h"
#include "patch/VoiceFile.h"
#include "patch/VoiceParams.h"
#include "tests/editor/actions/PresetActionTestSupport.h"
#include "tests/editor/library/LibraryTestSupport.h"

namespace tarn::test {
namespace {

using nlohmann::json;

constexpr double kRate = 48000.0;
constexpr int kNoteFrames = 28800;     // 0.6 s held
constexpr int kSettleFrames = 2400;    // after a load: the mute ramp and the new voice
constexpr int kAnalysisStart = 2400;   // 50 ms into the note
const std::set<std::string> kUnpitchedCategories = {"Percussion", "Sound Effects"};

std::string CategoryOf(std::string_view path) {
  const std::string_view rest = path.substr(path.find('/') + 1);
  return std::string(rest.substr(0, rest.find('/')));
}

std::vector<std::string> VoiceCategories() {
  std::set<std::string> categories;
  for (const FactoryPresetRow& row : FactoryPresetTable()) {
    if (row.path.starts_with("Voices/")) categories.insert(CategoryOf(row.path));
  }
  return {categories.begin(), categories.end()};
}

// Magnitude of the Hann-windowed signal at one frequency.
double Magnitude(const std::vector<double>& x, double frequency) {
  const double w = 2.0 * std::numbers::pi * frequency / kRate;
  const double n = static_cast<double>(x.size());
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
    re += x[i] * hann * std::cos(w * static_cast<double>(i));
    im -= x[i] * hann * std::sin(w * static_cast<double>(i));
  }
  return std::hypot(re, im) / n;
}

// The cents, against the key, of the strongest component within a
// semitone of it.
double PitchErrorCents(const std::vector<double>& x, double keyHz) {
  auto at = [&](double cents) { return Magnitude(x, keyHz * std::exp2(cents / 1200.0)); };
  double best = 0.0, bestLevel = -1.0;
  for (double cents = -100.0; cents <= 100.0; cents += 4.0) {
    const double level = at(cents);
    if (level > bestLevel) bestLevel = level, best = cents;
  }
  for (double step : {1.0, 0.25, 0.05}) {
    const double centre = best;
    for (double cents = centre - 4.0 * step; cents <= centre + 4.0 * step; cents += step) {
      const double level = at(cents);
      if (level > bestLevel) {
        bestLevel = level;
        best = cents;
      }
    }
  }
  return best;
}

struct NoteFigures {
  double peak = 0.0;
  double rms = 0.0;
  double dc = 0.0;
  double centroidHarmonic = 0.0;  // brightness: the mean harmonic number, by level
};

NoteFigures Measure(const StereoBuffer& audio) {
  NoteFigures f;
  double sum = 0.0, squares = 0.0;
  for (std::size_t i = 0; i < audio.Frames(); ++i) {
    for (double v : {audio.left[i], audio.right[i]}) {
      f.peak = std::max(f.peak, std::fabs(v));
      sum += v;
      squares += v * v;
    }
  }
  const double n = 2.0 * static_cast<double>(audio.Frames());
  f.dc = sum / n;
  f.rms = std::sqrt(squares / n);
  return f;
}

class FactoryVoiceSound : public ::testing::TestWithParam<std::string>, public PresetActionFixture {
 protected:
  // One note of the voice, loaded afresh (notes off, effects reset), with
  // the effect slots bypassed or not.
  StereoBuffer PlayNote(const std::string& path, int key, int velocity, bool bypassEffects) {
    const json loaded = SendOne(json{{"operation", "loadVoice"}, {"path", path}}.dump());
    EXPECT_EQ(loaded["status"], "ok") << loaded.dump();
    for (int slot = 0; slot < 5; ++slot) host->AddParamChange(host->Position(), 153 + slot, bypassEffects ? 1.0 : 0.0);
    host->Render(kSettleFrames);
    host->AddNoteOn(host->Position(), key, velocity);
    StereoBuffer audio = host->Render(kNoteFrames);
    host->AddNoteOff(host->Position(), key);
    host->Render(480);
    return audio;
  }
};

TEST_P(FactoryVoiceSound, SoundsCleanAndInTuneAcrossTheKeyboard) {
  const std::string category = GetParam();
  const bool pitched = kUnpitchedCategories.count(category) == 0;
  int voices = 0;
  for (const FactoryPresetRow& row : FactoryPresetTable()) {
    if (!row.path.starts_with("Voices/") || CategoryOf(row.path) != category) continue;
    ++voices;
    const std::string path(row.path.substr(std::string_view("Voices/").size()));
    SCOPED_TRACE(path);

    const json document = json::parse(row.text);
    ASSERT_TRUE(IsVoiceDocument(document));
    const json& voice = document["voice"];
    ASSERT_EQ(voice.size(), static_cast<std::size_t>(kVoiceParamCount));
    for (int i = 0; i < kVoiceParamCount; ++i) {
      const std::string key = VoiceParamKey(i);
      ASSERT_TRUE(voice.contains(key) && voice[key].is_number_integer()) << key;
      EXPECT_GE(voice[key].get<int>(), VoiceParamMin(i)) << key;
      EXPECT_LE(voice[key].get<int>(), VoiceParamMax(i)) << key;
    }
    WriteFile(Voices(), path, row.text);

    for (int key : {36, 60, 84}) {
      for (int velocity : {40, 127}) {
        const StereoBuffer audio = PlayNote(path, key, velocity, false);
        // The pitch is the voice's own: the effect chain's modulated delays
        // and reverberation move the strongest component by a few cents.
        const StereoBuffer dry = PlayNote(path, key, velocity, true);
        const NoteFigures f = Measure(audio);
        const double keyHz = 440.0 * std::exp2((key - 69) / 12.0);
        std::vector<double> mono(dry.left.begin() + kAnalysisStart, dry.left.end());
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] += dry.right[i + kAnalysisStart];
        const double cents = PitchErrorCents(mono, keyHz);
        double weighted = 0.0, total = 0.0;
        for (int h = 1; h <= 12 && keyHz * h < 16000.0; ++h) {
          const double level = Magnitude(mono, keyHz * h);
          weighted += h * level;
          total += level;
        }
        std::printf("%-34s key %2d vel %3d  peak %.3f  rms %.4f  dc %+.5f  pitch %+6.2f c  brightness %.2f\n",
                    path.c_str(), key, velocity, f.peak, f.rms, f.dc, cents, total > 0 ? weighted / total : 0.0);

        EXPECT_GT(f.peak, 0.003) << "silent at key " << key << " velocity " << velocity;
        EXPECT_GT(f.rms, 3e-4) << "silent at key " << key << " velocity " << velocity;
        EXPECT_LT(f.peak, 0.99) << "clips at key " << key << " velocity " << velocity;
        // The mean of a note with partials far below its pitch (a bell's
        // difference tones) is not quite 0 over 0.6 s; an offset is
        // comparable to the level itself.
        EXPECT_LT(std::fabs(f.dc), 0.05 * f.rms + 5e-5) << "DC at key " << key << " velocity " << velocity;
        if (pitched) {
          // At C2 the window holds too few periods of a slowly swelling
          // note to place its pitch closer than some ten cents.
          EXPECT_LT(std::fabs(cents), key < 48 ? 10.0 : 5.0) << "out of tune at key " << key << " velocity " << velocity;
        }
      }
    }
  }
  EXPECT_GT(voices, 0);
}

INSTANTIATE_TEST_SUITE_P(Categories, FactoryVoiceSound, ::testing::ValuesIn(VoiceCategories()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name;
                           for (char c : param.param) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace tarn::test
