// The host's threads at once: the audio thread processes while the host's
// UI thread sets parameters and saves and loads the state, and the
// plug-in's own idle thread runs. Run under ThreadSanitizer by the test
// script.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/vst3/Vst3TestSupport.h"

namespace tarn::test {
namespace {

using namespace Steinberg;

TEST(Vst3TwoThreads, ProcessWhileTheHostEditsSavesAndLoadsOnAnotherThread) {
  Vst3Fixture f;
  ASSERT_TRUE(f->Setup(48000.0, 64));
  const std::vector<uint8_t> initial = f->GetState();
  for (int i = 0; i < 16; ++i) {
    f->AddNoteOn(1000 * i, 48 + i, 0.9f, i % 3);
    f->AddNoteOff(1000 * i + 700, 48 + i, i % 3);
    f->AddParam(1000 * i + 10, 0x10003, (i % 8) / 8.0);
    f->AddParam(1000 * i + 20, 106, (i % 5) / 5.0);
  }
  std::atomic<bool> audioDone{false};
  std::thread audio([&] {
    std::vector<double> left(24000), right(24000);
    f->Render(24000, 64, left.data(), right.data());
    audioDone = true;
  });
  int rounds = 0;
  while (!audioDone || rounds < 3) {
    Vst::IEditController& controller = *f->Controller();
    controller.setParamNormalized(76, (rounds % 8) / 7.0);
    controller.setParamNormalized(108, (rounds % 10) / 10.0);
    controller.setParamNormalized(159, (rounds % 4) / 3.0);
    const std::vector<uint8_t> saved = f->GetState();
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(f->SetState(rounds % 2 == 0 ? saved : initial), kResultOk);
    ++rounds;
  }
  audio.join();
}

}  // namespace
}  // namespace tarn::test
