#include "dsp/Distortion.h"

#include <algorithm>
#include <cmath>

#include "dsp/ModulationMath.h"

namespace tarn::dsp {

double Distortion::Shape(int algorithm, double u) {
  switch (algorithm) {
    case kClip:
      return std::clamp(u, -1.0, 1.0);
    case kOverdrive:
      return std::tanh(u);
    case kWaveshaper:
      return u / (std::fabs(u) + 1.0);
    case kTube:
      // Asymmetric: negative half-waves are driven less hard.
      return u > 0.0 ? std::tanh(1.2 * u) : std::tanh(0.7 * u);
    case kTape:
    default:
      return u / std::sqrt(u * u + 1.0);
  }
}

void Distortion::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      mAlgorithm = std::clamp(RoundHalfAway(4.0 * value), 0, 4);
      break;
    case 1:
      mDrive = std::pow(10.0, 36.0 * value / 20.0);
      break;
    case 2: {
      const double db = value < 0.5 ? 48.0 * value - 24.0 : 24.0 * value - 12.0;
      mOutput = std::pow(10.0, db / 20.0);
      break;
    }
    case 3:
      mMix = value;
      break;
    default:
      break;
  }
}

double Distortion::ProcessChannel(double x) const {
  const double shaped = Shape(mAlgorithm, mDrive * x) * mOutput;
  return shaped * mMix + (1.0 - mMix) * x;
}

void Distortion::Process(double* left, double* right) {
  *left = ProcessChannel(*left);
  *right = ProcessChannel(*right);
}

void Distortion::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
