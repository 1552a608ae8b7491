#include "core/engine/AnalogOutFilter.h"

namespace tarn {

void AnalogOutFilter::Reset() {
  mLeft = ChannelState{};
  mRight = ChannelState{};
}

void AnalogOutFilter::Process(float* left, float* right, int count) {
  if (count < 1) return;
  ProcessChannel(mLeft, left, count);
  ProcessChannel(mRight, right, count);
}

void AnalogOutFilter::ProcessChannel(ChannelState& state, float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    const double x = samples[i];
    const double d = kDcB0 * x + kDcB1 * state.dcInput - kDcA1 * state.dcOutput;
    state.dcInput = x;
    state.dcOutput = d;
    const double y = kLpB0 * d + state.s1;
    state.s1 = kLpB1 * d - kLpA1 * y + state.s2;
    state.s2 = kLpB2 * d - kLpA2 * y;
    samples[i] = static_cast<float>(y);
  }
}

}  // namespace tarn
