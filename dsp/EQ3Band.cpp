#include "dsp/EQ3Band.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "dsp/Glide.h"
#include "dsp/ZeroBits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn::dsp {
namespace {

// -36 dB at 0, 0 dB at 0.5, +12 dB at 1.
double BipolarGainDb(double v) { return v < 0.5 ? -36.0 * (1.0 - 2.0 * v) : (v - 0.5) * 2.0 * 12.0; }

constexpr int kShelfStages = 3;
constexpr int kPeakStage = 3;
constexpr int kFirstHighStage = 4;

}  // namespace

double EQ3Band::ClampFrequency(double hz) const { return std::clamp(hz, 10.0, 0.45 * SampleRate()); }

void EQ3Band::ComputeBand(int band) {
  const Band& b = mBands[static_cast<std::size_t>(band)];
  const double w0 = 2.0 * std::numbers::pi * ClampFrequency(b.hzNow) / SampleRate();
  switch (band) {
    case kLow:
      for (int i = 0; i < kShelfStages; ++i) mStages[i].SetLowShelf(w0, b.gainNowDb / kShelfStages);
      break;
    case kMid:
      mStages[kPeakStage].SetPeak(w0, b.gainNowDb, 1.0);
      break;
    default:
      for (int i = 0; i < kShelfStages; ++i) mStages[kFirstHighStage + i].SetHighShelf(w0, b.gainNowDb / kShelfStages);
      break;
  }
}

// Every band at its setting, its sections computed from it.
void EQ3Band::TakeSettings() {
  for (int band = kLow; band <= kHigh; ++band) {
    Band& b = mBands[static_cast<std::size_t>(band)];
    b.gainNowDb = b.gainDb;
    b.hzNow = b.hz;
    ComputeBand(band);
  }
  mGliding = false;
}

// A band's setting changed: taken at once while nothing rings, else the
// glide moves toward it.
void EQ3Band::Follow(int band) {
  if (!StagesClear()) {
    mGliding = true;
    return;
  }
  Band& b = mBands[static_cast<std::size_t>(band)];
  b.gainNowDb = b.gainDb;
  b.hzNow = b.hz;
  ComputeBand(band);
}

void EQ3Band::StepGlides() {
  if (StagesClear()) {
    TakeSettings();
    return;
  }
  mGliding = false;
  for (int band = kLow; band <= kHigh; ++band) {
    Band& b = mBands[static_cast<std::size_t>(band)];
    if (b.AtSetting()) continue;
    b.gainNowDb = GlideByStep(b.gainNowDb, b.gainDb, mGainGlideStep);
    b.hzNow = GlideByRatio(b.hzNow, b.hz, mFrequencyGlideRatio);
    ComputeBand(band);
    mGliding = mGliding || !b.AtSetting();
  }
}

void EQ3Band::ApplySampleRate() {
  mFrequencyGlideRatio = std::exp2(kFrequencyGlideOctavesPerSecond * kGlideStride / SampleRate());
  mGainGlideStep = kGainGlideDbPerSecond * kGlideStride / SampleRate();
  TakeSettings();
}

void EQ3Band::Reset() {
  for (auto& stage : mStages) stage.Clear();
  if (mGliding) TakeSettings();
}

void EQ3Band::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      mBands[kLow].gainDb = BipolarGainDb(value);
      Follow(kLow);
      break;
    case 1:
      mBands[kLow].hz = 50.0 * std::pow(10.0, value);
      Follow(kLow);
      break;
    case 2:
      mBands[kMid].gainDb = BipolarGainDb(value);
      Follow(kMid);
      break;
    case 3:
      mBands[kMid].hz = 200.0 * std::pow(25.0, value);
      Follow(kMid);
      break;
    case 4:
      mBands[kHigh].gainDb = BipolarGainDb(value);
      Follow(kHigh);
      break;
    case 5:
      mBands[kHigh].hz = 2000.0 * std::pow(6.0, value);
      Follow(kHigh);
      break;
    default:
      break;
  }
}

// Every state 0 (of either sign): nothing rings.
bool EQ3Band::StagesClear() const {
  for (const Biquad& stage : mStages) {
    for (const Biquad::State* s : {&stage.left, &stage.right}) {
      if (s->x1 != 0.0 || s->x2 != 0.0 || s->y1 != 0.0 || s->y2 != 0.0) return false;
    }
  }
  return true;
}

bool EQ3Band::WroteSilence(int /*n*/) const {
  for (const Biquad& stage : mStages) {
    for (const Biquad::State* s : {&stage.left, &stage.right}) {
      if (!ZeroBits(s->x1, s->x2, s->y1, s->y2)) return false;
    }
  }
  return true;
}

void EQ3Band::Process(double* left, double* right) {
  if (mGliding) {
    if (mGlideCountdown == 0) {
      StepGlides();
      mGlideCountdown = kGlideStride;
    }
    --mGlideCountdown;
  }
  double l = *left;
  double r = *right;
  for (auto& stage : mStages) {
    l = stage.Process(l, stage.left);
    r = stage.Process(r, stage.right);
  }
  *left = l;
  *right = r;
}

#if defined(__SSE2__)
namespace {

// A few stages over a run of frames, frame by frame: each frame goes
// through the stages in turn, both channels side by side in one register
// (left in the low half). A stage waits for its own previous output, so
// stage by stage the run would be one long chain; frame by frame the stages'
// chains overlap. Each half does exactly what Biquad::Process does, in its
// order, negligible results flushed the same way, so the result is the same
// bit for bit.
template <int kStages>
TARN_IN_EACH_FORM inline void ProcessStageGroupStereo(Biquad* stages, __m128d* frames, int n) {
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  const __m128d negligible = _mm_set1_pd(kNegligibleLevel);
  __m128d b0[kStages], b1[kStages], b2[kStages], a1[kStages], a2[kStages];
  __m128d x1[kStages], x2[kStages], y1[kStages], y2[kStages];
  for (int s = 0; s < kStages; ++s) {
    const Biquad& stage = stages[s];
    b0[s] = _mm_set1_pd(stage.b0);
    b1[s] = _mm_set1_pd(stage.b1);
    b2[s] = _mm_set1_pd(stage.b2);
    a1[s] = _mm_set1_pd(stage.a1);
    a2[s] = _mm_set1_pd(stage.a2);
    x1[s] = _mm_set_pd(stage.right.x1, stage.left.x1);
    x2[s] = _mm_set_pd(stage.right.x2, stage.left.x2);
    y1[s] = _mm_set_pd(stage.right.y1, stage.left.y1);
    y2[s] = _mm_set_pd(stage.right.y2, stage.left.y2);
  }
  for (int i = 0; i < n; ++i) {
    __m128d x = frames[i];
    for (int s = 0; s < kStages; ++s) {
      __m128d y = _mm_add_pd(_mm_mul_pd(b0[s], x), _mm_mul_pd(b1[s], x1[s]));
      y = _mm_add_pd(y, _mm_mul_pd(b2[s], x2[s]));
      y = _mm_sub_pd(y, _mm_mul_pd(a1[s], y1[s]));
      y = _mm_sub_pd(y, _mm_mul_pd(a2[s], y2[s]));
      // |y| < the negligible level gives 0 (NaN is kept, as the compare fails).
      y = _mm_andnot_pd(_mm_cmplt_pd(_mm_and_pd(y, magnitude), negligible), y);
      x2[s] = x1[s];
      x1[s] = x;
      y2[s] = y1[s];
      y1[s] = y;
      x = y;
    }
    frames[i] = x;
  }
  for (int s = 0; s < kStages; ++s) {
    Biquad& stage = stages[s];
    _mm_storel_pd(&stage.left.x1, x1[s]);
    _mm_storeh_pd(&stage.right.x1, x1[s]);
    _mm_storel_pd(&stage.left.x2, x2[s]);
    _mm_storeh_pd(&stage.right.x2, x2[s]);
    _mm_storel_pd(&stage.left.y1, y1[s]);
    _mm_storeh_pd(&stage.right.y1, y1[s]);
    _mm_storel_pd(&stage.left.y2, y2[s]);
    _mm_storeh_pd(&stage.right.y2, y2[s]);
  }
}

// Over runs of frames, a group of stages after the other (no stage feeds an
// earlier one, so the order of the work does not change the result).
// Written once for the plain and the AVX form.
template <class Stages>
TARN_IN_EACH_FORM inline void ProcessStagesStereo(Stages& stages, double* left, double* right, int n) {
  constexpr int kRun = 64;
  __m128d frames[kRun];
  for (int start = 0; start < n; start += kRun) {
    const int count = std::min(kRun, n - start);
    for (int i = 0; i < count; ++i) frames[i] = _mm_set_pd(right[start + i], left[start + i]);
    // The seven stages as two groups, each small enough to keep its
    // state in registers.
    static_assert(std::tuple_size_v<Stages> == 7);
    ProcessStageGroupStereo<4>(&stages[0], frames, count);
    ProcessStageGroupStereo<3>(&stages[4], frames, count);
    for (int i = 0; i < count; ++i) {
      _mm_storel_pd(&left[start + i], frames[i]);
      _mm_storeh_pd(&right[start + i], frames[i]);
    }
  }
}

#if defined(TARN_AVX_FORMS)
template <class Stages>
TARN_AVX_FORM void ProcessStagesStereoAvx(Stages& stages, double* left, double* right, int n) {
  ProcessStagesStereo(stages, left, right, n);
}
#endif

}  // namespace

void EQ3Band::ProcessStages(double* left, double* right, int n) {
#if defined(TARN_AVX_FORMS)
  if (mUseAvx) {
    ProcessStagesStereoAvx(mStages, left, right, n);
    return;
  }
#endif
  ProcessStagesStereo(mStages, left, right, n);
}

// While a glide runs, the frames go in runs between its steps, as Process
// takes them frame by frame.
void EQ3Band::ProcessBlock(double* left, double* right, int n) {
  int done = 0;
  while (mGliding && done < n) {
    if (mGlideCountdown == 0) {
      StepGlides();
      mGlideCountdown = kGlideStride;
    }
    const int run = std::min(mGlideCountdown, n - done);
    ProcessStages(left + done, right + done, run);
    mGlideCountdown -= run;
    done += run;
  }
  if (done < n) ProcessStages(left + done, right + done, n - done);
}
#else
void EQ3Band::ProcessBlock(double* left, double* right, int n) { ProcessFrames(*this, left, right, n); }
#endif

}  // namespace tarn::dsp
