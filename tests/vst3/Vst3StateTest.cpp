// The component state through the host's stream: the instrument's state
// chunk, then a 32-bit bypass flag.
#include <gtest/gtest.h>

#include <vector>

#include "tests/vst3/Vst3TestSupport.h"

namespace tarn::test {
namespace {

using namespace Steinberg;

// An instance whose state differs from a new one's in parameters of every
// kind, after playing a little.
void MakeDistinct(vst3host::Vst3Instance& instance) {
  Vst::IEditController& controller = *instance.Controller();
  controller.setParamNormalized(7, 50.0 / 99.0);   // OP1 output level
  controller.setParamNormalized(76, 3.0 / 7.0);    // algorithm
  controller.setParamNormalized(104, 0.25);        // master volume
  controller.setParamNormalized(107, 4.0 / 15.0);  // slot 1: delay
  controller.setParamNormalized(159, 1.0);         // polyphony 32
  controller.setParamNormalized(170, 21.0 / 128.0);  // CC map entry
  instance.AddNoteOn(0, 60, 1.0f);
  std::vector<double> left(2048), right(2048);
  instance.Render(2048, 256, left.data(), right.data());
}

class Vst3State : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source->Setup(48000.0, 256));
    MakeDistinct(*source);
    saved = source->GetState();
    ASSERT_GT(saved.size(), 316u * 8u + 4u);
  }

  Vst3Fixture source;
  Vst3Fixture target;
  std::vector<uint8_t> saved;
};

TEST_F(Vst3State, RoundTripsByteForByte) {
  // The stream ends with the bypass flag, 0: there is no bypass.
  EXPECT_EQ(std::vector<uint8_t>(saved.end() - 4, saved.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  ASSERT_NE(target->GetState(), saved);
  ASSERT_EQ(target->SetState(saved), kResultOk);
  EXPECT_EQ(target->GetState(), saved);
  for (Vst::ParamID id : {7u, 76u, 104u, 107u, 159u, 170u}) {
    EXPECT_DOUBLE_EQ(target->Controller()->getParamNormalized(id), source->Controller()->getParamNormalized(id)) << id;
  }
}

TEST_F(Vst3State, StreamWithoutTheBypassFlagStillLoads) {
  const std::vector<uint8_t> withoutFlag(saved.begin(), saved.end() - 4);
  ASSERT_EQ(target->SetState(withoutFlag), kResultOk);
  EXPECT_EQ(target->GetState(), saved);
}

TEST_F(Vst3State, StateInsideALargerStreamIsReadFromTheStreamsPosition) {
  std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
  bytes.insert(bytes.end(), saved.begin(), saved.end());
  vst3host::MemoryStream stream(bytes);
  stream.position = 7;
  ASSERT_EQ(target->Component()->setState(&stream), kResultOk);
  EXPECT_EQ(stream.position, bytes.size());  // after the bypass flag
  EXPECT_EQ(target->GetState(), saved);
}

// Streams the instrument refuses: cut inside the parameter values, and one
// byte short of the last value (every value before it good).
std::vector<uint8_t> CutInsideTheValues(const std::vector<uint8_t>& saved) {
  return std::vector<uint8_t>(saved.begin(), saved.begin() + 100 * 8 + 3);
}
std::vector<uint8_t> OneByteShortOfTheValues(const std::vector<uint8_t>& saved) {
  return std::vector<uint8_t>(saved.begin(), saved.begin() + 316 * 8 - 1);
}

TEST_F(Vst3State, RefusedStreamFailsAndChangesNothing) {
  target->Controller()->setParamNormalized(7, 20.0 / 99.0);
  for (auto make : {CutInsideTheValues, OneByteShortOfTheValues}) {
    const std::vector<uint8_t> before = target->GetState();
    EXPECT_EQ(target->SetState(make(saved)), kResultFalse);
    EXPECT_EQ(target->GetState(), before);
    EXPECT_DOUBLE_EQ(target->Controller()->getParamNormalized(7), 20.0 / 99.0);
  }
}

}  // namespace
}  // namespace tarn::test
