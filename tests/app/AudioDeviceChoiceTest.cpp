/*
 * Tests how the standalone picks its audio devices. Device names are shown cut at the first colon
 * and matched to the settings by that shown name. A missing device is replaced by the probe's
 * flagged default. One driver is picked when the settings' device is not there, and the device's
 * own rate is taken when it lacks the settings' rate. Each test walks a table of cases and puts
 * the case's description in its failure messages.
 */
#include "app/AudioDeviceChoice.h"

#include <gtest/gtest.h>

#include <set>

namespace tarn::app {
namespace {

// Only the first colon cuts: "Card: Speakers: Front" keeps its leading blank and its second colon.
// A name with no colon is shown whole, and a trailing colon leaves an empty name.
TEST(AudioDeviceChoice, DisplayNamesAreTheTextAfterTheFirstColon) {
  struct Case {
    const char* reported;
    const char* shown;
  };
  const Case cases[] = {{"system", "system"},
                        {"hw:HDA Intel PCH,0", "HDA Intel PCH,0"},
                        {"Card: Speakers: Front", " Speakers: Front"},
                        {"trailing:", ""}};
  for (const Case& c : cases) EXPECT_EQ(AudioDisplayName(c.reported), c.shown) << c.reported;
}

// With withDefaults set, the Mic is flagged as the default input and the Speakers as the default
// output. The third device, whose shown name starts with a blank, is never flagged.
AudioDeviceList TwoDevices(bool withDefaults) {
  AudioDeviceList list;
  list.Update({{0, "hw:Mic", 2, 0, withDefaults, false, {48000}},
               {1, "hw:Speakers", 0, 2, false, withDefaults, {44100, 48000}},
               {2, "hw: Spaced", 2, 2, false, false, {48000}}});
  return list;
}

TEST(AudioDeviceChoice, NamedDevicesOrTheDefaultsWhoseNamesTheSettingsThenKeep) {
  struct Case {
    const char* what;
    const char* inName;
    const char* outName;
    bool defaults;
    std::optional<unsigned> input;
    std::optional<unsigned> output;
    bool replaced;
    const char* inAfter;
    const char* outAfter;
  };
  // When a named device is not found and a default exists, the default is chosen, replaced is
  // true, and the setting takes the default's shown name. Without a default the choice stays
  // empty, the setting keeps its name, and replaced stays false.
  const Case cases[] = {
      {"both found", "Mic", "Speakers", true, 0u, 1u, false, "Mic", "Speakers"},
      {"a blank after the colon is part of the name", "Mic", " Spaced", true, 0u, 2u, false, "Mic", " Spaced"},
      {"output gone: the default plays", "Mic", "USB Box", true, 0u, 1u, true, "Mic", "Speakers"},
      {"both gone", "Built-in Input", "Built-in Output", true, 0u, 1u, true, "Mic", "Speakers"},
      {"no defaults: nothing replaced", "x", "y", false, std::nullopt, std::nullopt, false, "x", "y"},
      {"input missing without default, output found", "x", "Speakers", false, std::nullopt, 1u, false, "x",
       "Speakers"},
  };
  for (const Case& c : cases) {
    HostSettings settings;
    settings.audioInDevice = c.inName;
    settings.audioOutDevice = c.outName;
    const AudioChoice choice = ChooseAudioDevices(settings, TwoDevices(c.defaults));
    EXPECT_EQ(choice.input, c.input) << c.what;
    EXPECT_EQ(choice.output, c.output) << c.what;
    EXPECT_EQ(choice.replaced, c.replaced) << c.what;
    EXPECT_EQ(settings.audioInDevice, c.inAfter) << c.what;
    EXPECT_EQ(settings.audioOutDevice, c.outAfter) << c.what;
  }
}

TEST(AudioDeviceChoice, ADefaultStaysUntilAProbeFlagsAnother) {
  AudioDeviceList list = TwoDevices(true);
  // A probe that flags no default keeps the earlier defaults. The next probe flags device 5 as
  // output, which moves defaultOutput, while defaultInput keeps 0 even though device 0 is absent.
  list.Update({{0, "hw:Mic", 2, 0, false, false, {}}, {1, "hw:Speakers", 0, 2, false, false, {}}});
  EXPECT_EQ(list.defaultOutput, 1u);
  list.Update({{5, "hw:Other", 0, 2, false, true, {}}});
  EXPECT_EQ(list.defaultOutput, 5u);
  EXPECT_EQ(list.defaultInput, 0u);
  HostSettings settings;
  const AudioChoice choice = ChooseAudioDevices(settings, list);
  EXPECT_FALSE(choice.input.has_value()) << "a default that is not in this probe is not taken";
  EXPECT_EQ(choice.output, 5u);
}

// Drivers 0 ALSA, 1 PulseAudio, 2 JACK, as this build offers them.
TEST(AudioDeviceChoice, TheDriverToPlayOnWhenTheSettingsDeviceIsNotThere) {
  struct Case {
    const char* what;
    int current;
    std::set<int> withOutputs;
    std::optional<int> chosen;
  };
  // The order is JACK if it has an output, then the settings' driver, then the first driver with
  // an output. The second argument is JACK's driver number and the third the driver count.
  const Case cases[] = {
      {"a running JACK server first", 0, {0, 1, 2}, 2},
      {"without JACK, the settings' own driver (its default device)", 1, {0, 1}, 1},
      {"the settings' driver has nothing: the first with an output", 1, {0}, 0},
      {"JACK is the settings' driver and has outputs", 2, {0, 2}, 2},
      {"no driver has an output", 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<int> asked;
    const auto hasOutput = [&](int type) {
      asked.push_back(type);
      return c.withOutputs.count(type) != 0;
    };
    EXPECT_EQ(DriverWithOutput(c.current, 2, 3, hasOutput), c.chosen) << c.what;
    EXPECT_EQ(std::set<int>(asked.begin(), asked.end()).size(), asked.size()) << c.what << ": each asked once";
  }
  // A JACK number of -1 leaves JACK out: driver 1 has no output, so driver 0, the first with one,
  // is chosen.
  EXPECT_EQ(DriverWithOutput(1, -1, 2, [](int type) { return type == 0; }), 0) << "a build without JACK";
}

TEST(AudioDeviceChoice, TheStreamTakesTheDevicesOwnRateWhenItLacksTheSettingsRate) {
  struct Case {
    const char* what;
    int rate;
    std::vector<unsigned> rates;
    unsigned preferred;
    int rateAfter;
    bool changed;
  };
  // TakeDeviceRate returns whether it changed the rate. A listed rate, or any rate when the list
  // is empty, stays. Otherwise the device's preferred rate is taken, or its first listed one when
  // the preferred rate is 0, as 22050 becomes 44100.
  const Case cases[] = {
      {"a JACK server at 48 kHz, the settings at 44.1", 44100, {48000}, 48000, 48000, true},
      {"a rate the device offers stays", 44100, {44100, 48000}, 48000, 44100, false},
      {"a device that lists no rates: the settings' rate is tried", 96000, {}, 0, 96000, false},
      {"no preferred rate named: the device's first", 22050, {44100, 48000}, 0, 44100, true},
  };
  for (const Case& c : cases) {
    HostSettings settings;
    settings.sampleRate = c.rate;
    AudioDeviceInfo device;
    device.sampleRates = c.rates;
    device.preferredRate = c.preferred;
    EXPECT_EQ(TakeDeviceRate(settings, device), c.changed) << c.what;
    EXPECT_EQ(settings.sampleRate, c.rateAfter) << c.what;
  }
}

}  // namespace
}  // namespace tarn::app
