// A key's note-off and the sustain pedal's release end the voices they
// should and only those, in the Single engine (poly and mono) and in a
// Performance's poly and mono parts: a key struck again and again under the
// pedal, keys held across a poly/mono switch, and a note whose note-off
// comes with its note-on. Checked from the slots' state and from the
// rendered sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/PerformanceTestUtil.h"
#include "tests/engine/SingleEngineTestUtil.h"

namespace tarn {
namespace {

using namespace tarn::test;

enum class Engine { kSinglePoly, kSingleMono, kPerformancePoly, kPerformanceMono };

const char* EngineName(Engine engine) {
  switch (engine) {
    case Engine::kSinglePoly: return "SinglePoly";
    case Engine::kSingleMono: return "SingleMono";
    case Engine::kPerformancePoly: return "PerformancePoly";
    case Engine::kPerformanceMono: return "PerformanceMono";
  }
  return "";
}

constexpr int kTenthSecond = static_cast<int>(kChipRate / 10);
// The default voice's release (rate 15) is over well within this.
constexpr int kReleaseTime = static_cast<int>(kChipRate / 4);
// A sounding note of the default voice peaks near 0.5; -60 dBFS is silence.
constexpr double kSounding = 0.05;
constexpr double kSilent = 0.001;

// One engine, played as a keyboard plays it: the Single engine with its
// default voice, or a Performance whose only part (eight notes, MIDI
// channel 1) has the default voice.
class Keyboard {
 public:
  explicit Keyboard(Engine engine) : engine_(engine) {
    const bool mono = engine == Engine::kSingleMono || engine == Engine::kPerformanceMono;
    if (IsSingle()) {
      single_ = std::make_unique<SingleEngine>();
      SetCommon(*single_, kPolyMono, mono ? 1 : 0);
    } else {
      Performance perf = MakePerformance({8});
      SetPartCommon(perf, 0, kPolyMono, mono ? 1 : 0);
      performance_ = LoadedEngine(perf);
    }
  }

  bool IsSingle() const { return engine_ == Engine::kSinglePoly || engine_ == Engine::kSingleMono; }

  void On(int key) {
    if (IsSingle()) {
      single_->NoteOn(key, 100);
    } else {
      performance_->NoteOn(0, key, 100);
    }
  }
  void Off(int key) {
    if (IsSingle()) {
      single_->NoteOff(key);
    } else {
      performance_->NoteOff(0, key);
    }
  }
  void Pedal(bool down) {
    if (IsSingle()) {
      single_->SetSustain(down);
    } else {
      performance_->HandleMidi(0xB0, 64, down ? 127 : 0);
    }
  }
  // "Poly/Mono" of the Single voice.
  void SwitchToMono(bool mono) { SetCommon(*single_, kPolyMono, mono ? 1 : 0); }

  std::vector<float> Play(int samples) {
    return IsSingle() ? RenderLeft(*single_, samples) : RenderMono(*performance_, samples);
  }

  // Slots whose key is down, and slots the pedal holds.
  int KeysDown(int note = -1) const {
    int count = 0;
    for (int s = 0; s < SingleEngine::kSlotCount; ++s) {
      const VoiceSlot& slot = Slot(s);
      count += slot.keyDown && (note < 0 || slot.note == note) ? 1 : 0;
    }
    return count;
  }
  int Sustained() const {
    int count = 0;
    for (int s = 0; s < SingleEngine::kSlotCount; ++s) count += Slot(s).sustained ? 1 : 0;
    return count;
  }

 private:
  const VoiceSlot& Slot(int s) const { return IsSingle() ? single_->Slot(s) : performance_->Slot(s); }

  Engine engine_;
  std::unique_ptr<SingleEngine> single_;
  std::unique_ptr<PerformanceEngine> performance_;
};

// Pedal down, C5 struck one to three times; every strike is let go under the
// pedal, or the last one is held until after the pedal is up. Once key and
// pedal are both up, the voice dies within its release.
class StrikesUnderThePedal : public testing::TestWithParam<std::tuple<Engine, int, bool>> {};

TEST_P(StrikesUnderThePedal, AreSilentWithinTheReleaseOnceKeyAndPedalAreUp) {
  const auto [engine, strikes, lastHeldPastThePedal] = GetParam();
  constexpr int kC5 = 72;
  Keyboard keys(engine);
  keys.Pedal(true);
  for (int strike = 1; strike <= strikes; ++strike) {
    keys.On(kC5);
    keys.Play(kTenthSecond);
    if (strike == strikes && lastHeldPastThePedal) break;
    keys.Off(kC5);
    keys.Play(kTenthSecond);
  }
  EXPECT_GT(Peak(keys.Play(kTenthSecond)), kSounding) << "the pedal or the key holds it";

  keys.Pedal(false);
  if (lastHeldPastThePedal) {
    EXPECT_EQ(keys.KeysDown(kC5), 1) << "only the last strike is down";
    EXPECT_EQ(keys.Sustained(), 0);
    keys.Play(kReleaseTime);
    EXPECT_GT(Peak(keys.Play(kTenthSecond)), kSounding) << "the held key sounds on";
    keys.Off(kC5);
  }
  EXPECT_EQ(keys.KeysDown(), 0);
  EXPECT_EQ(keys.Sustained(), 0);
  keys.Play(kReleaseTime);
  EXPECT_LT(Peak(keys.Play(kTenthSecond)), kSilent);
}

std::string StrikesCaseName(const testing::TestParamInfo<StrikesUnderThePedal::ParamType>& param) {
  const auto [engine, strikes, lastHeld] = param.param;
  return std::string(EngineName(engine)) + "_" + std::to_string(strikes) + "Strikes_" +
         (lastHeld ? "LastHeldPastThePedal" : "AllLetGo");
}

INSTANTIATE_TEST_SUITE_P(NoteRelease, StrikesUnderThePedal,
                         testing::Combine(testing::Values(Engine::kSinglePoly, Engine::kSingleMono,
                                                          Engine::kPerformancePoly, Engine::kPerformanceMono),
                                          testing::Values(1, 2, 3), testing::Bool()),
                         StrikesCaseName);

// Two keys held, the Single voice switched between poly and mono, a third
// key played, the first two let go while it is down: the third sounds on
// alone, and once it is let go (and the pedal lifted) nothing sounds.
TEST(NoteRelease, KeysHeldAcrossAPolyMonoSwitchAreReleasedByTheirNoteOffs) {
  struct Case {
    const char* what;
    bool fromMono;
    bool pedal;  // down from the start, lifted after the last note-off
  };
  const Case cases[] = {
      {"poly to mono", false, false},
      {"poly to mono under the pedal", false, true},
      {"mono to poly", true, false},
      {"mono to poly under the pedal", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Keyboard keys(c.fromMono ? Engine::kSingleMono : Engine::kSinglePoly);
    if (c.pedal) keys.Pedal(true);
    keys.On(60);
    keys.On(64);
    keys.Play(kTenthSecond);
    keys.SwitchToMono(!c.fromMono);
    keys.On(67);
    keys.Play(kTenthSecond);
    keys.Off(64);
    keys.Off(60);
    EXPECT_EQ(keys.KeysDown(), 1);
    EXPECT_EQ(keys.KeysDown(67), 1) << "the key still down sounds on";
    if (!c.pedal) {
      keys.Play(kReleaseTime);
      EXPECT_GT(Peak(keys.Play(kTenthSecond)), kSounding);
    }
    keys.Off(67);
    if (c.pedal) {
      keys.Play(kTenthSecond);
      keys.Pedal(false);
    }
    EXPECT_EQ(keys.KeysDown(), 0);
    EXPECT_EQ(keys.Sustained(), 0);
    keys.Play(kReleaseTime);
    EXPECT_LT(Peak(keys.Play(kTenthSecond)), kSilent);
  }
}

// The first sample where two renderings differ; -1 when they are the same.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return ia == a.end() && ib == b.end() ? -1 : static_cast<long>(ia - a.begin());
}

// A note whose note-off comes at the very sample of its note-on sounds, in
// every engine and mode, exactly as a note whose note-off came after the
// three bytes of a MIDI note-off (3 x 10 bits at 31,250 baud: 0.96 ms, 54
// chip samples); so does any shorter note. Longer notes are untouched.
TEST(NoteRelease, ANoteShorterThanAMidiNoteOffSoundsAsLongAsOne) {
  const int midiNoteOff = static_cast<int>(std::ceil(3 * 10 / 31250.0 * kChipRate));
  ASSERT_EQ(midiNoteOff, 54);
  // The note A4 held for `held` chip samples, then what follows.
  const auto note = [](Engine engine, int held) {
    Keyboard keys(engine);
    keys.On(69);
    std::vector<float> sound = keys.Play(held);
    keys.Off(69);
    const std::vector<float> after = keys.Play(kReleaseTime + kTenthSecond);
    sound.insert(sound.end(), after.begin(), after.end());
    sound.resize(static_cast<std::size_t>(kReleaseTime));
    return sound;
  };
  for (const Engine engine :
       {Engine::kSinglePoly, Engine::kSingleMono, Engine::kPerformancePoly, Engine::kPerformanceMono}) {
    SCOPED_TRACE(EngineName(engine));
    const std::vector<float> asLongAsANoteOff = note(engine, midiNoteOff);
    EXPECT_GT(Peak(asLongAsANoteOff), kSounding);
    for (const int held : {0, 1, 10, midiNoteOff - 1}) {
      EXPECT_EQ(FirstDifference(note(engine, held), asLongAsANoteOff), -1) << "held " << held;
    }
    EXPECT_NE(FirstDifference(note(engine, 2 * midiNoteOff), asLongAsANoteOff), -1) << "a longer note ends later";
    EXPECT_LT(Peak(std::vector<float>(asLongAsANoteOff.end() - kTenthSecond, asLongAsANoteOff.end())), kSilent);
  }
}

}  // namespace
}  // namespace tarn
