#include "dsp/EQ3Band.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarn::dsp {
namespace {

// -36 dB at 0, 0 dB at 0.5, +12 dB at 1.
double BipolarGainDb(double v) { return v < 0.5 ? -36.0 * (1.0 - 2.0 * v) : (v - 0.5) * 2.0 * 12.0; }

constexpr int kShelfStages = 3;
constexpr int kPeakStage = 3;
constexpr int kFirstHighStage = 4;

}  // namespace

double EQ3Band::ClampFrequency(double hz) const { return std::clamp(hz, 10.0, 0.45 * SampleRate()); }

void EQ3Band::ComputeLow() {
  const double w0 = 2.0 * std::numbers::pi * ClampFrequency(mLowHz) / SampleRate();
  for (int i = 0; i < kShelfStages; ++i) mStages[i].SetLowShelf(w0, mLowGainDb / kShelfStages);
}

void EQ3Band::ComputeMid() {
  const double w0 = 2.0 * std::numbers::pi * ClampFrequency(mMidHz) / SampleRate();
  mStages[kPeakStage].SetPeak(w0, mMidGainDb, 1.0);
}

void EQ3Band::ComputeHigh() {
  const double w0 = 2.0 * std::numbers::pi * ClampFrequency(mHighHz) / SampleRate();
  for (int i = 0; i < kShelfStages; ++i) mStages[kFirstHighStage + i].SetHighShelf(w0, mHighGainDb / kShelfStages);
}

void EQ3Band::ApplySampleRate() {
  ComputeLow();
  ComputeMid();
  ComputeHigh();
}

void EQ3Band::Reset() {
  for (auto& stage : mStages) stage.Clear();
}

void EQ3Band::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      mLowGainDb = BipolarGainDb(value);
      ComputeLow();
      break;
    case 1:
      mLowHz = 50.0 * std::pow(10.0, value);
      ComputeLow();
      break;
    case 2:
      mMidGainDb = BipolarGainDb(value);
      ComputeMid();
      break;
    case 3:
      mMidHz = 200.0 * std::pow(25.0, value);
      ComputeMid();
      break;
    case 4:
      mHighGainDb = BipolarGainDb(value);
      ComputeHigh();
      break;
    case 5:
      mHighHz = 2000.0 * std::pow(6.0, value);
      ComputeHigh();
      break;
    default:
      break;
  }
}

void EQ3Band::Process(double* left, double* right) {
  double l = *left;
  double r = *right;
  for (auto& stage : mStages) {
    l = stage.Process(l, stage.left);
    r = stage.Process(r, stage.right);
  }
  *left = l;
  *right = r;
}

void EQ3Band::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }

}  // namespace tarn::dsp
