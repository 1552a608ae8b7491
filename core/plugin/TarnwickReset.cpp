// The host reset: the audio path prepared for a sample rate and block size.
// It sizes buffers (allocating) and logs, so it runs where hosts call it,
// outside the render loop while no block is being rendered, never from
// ProcessBlock.
#include <cmath>

#include "core/base/Log.h"
#include "core/base/SampleRate.h"
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"
#include "dsp/EffectChainParams.h"

namespace tarn {

int Tarnwick::LatencyAt(double sampleRate) {
  return static_cast<int>(std::lround(ChipRateResampler::LatencyAt(sampleRate)));
}

void Tarnwick::OnReset() {
  const double hostRate = SampleRate();
  Log("OnReset: sampleRate=%.1f", hostRate);
  // A rate that is no positive number would divide by zero or spread NaN
  // through every coefficient: the whole path then runs at 48 kHz.
  const double sampleRate = SanitizeSampleRate(hostRate);
  const int blockSize = BlockSize() > 0 ? BlockSize() : ChipRateResampler::kDefaultBlockSize;

  mMeterPeakL.store(0.0f, std::memory_order_relaxed);
  mMeterPeakR.store(0.0f, std::memory_order_relaxed);
  mMidiQueue.Clear();

  mResampler.Prepare(sampleRate, blockSize);
  const double ratio = ChipRateResampler::kChipRate / sampleRate;
  const auto chipFrames = static_cast<std::size_t>(static_cast<int>(std::ceil(blockSize * ratio)) + 104);
  mChipBufferL.assign(chipFrames, 0.0f);
  mChipBufferR.assign(chipFrames, 0.0f);
  mHostBufferL.assign(static_cast<std::size_t>(blockSize), 0.0f);
  mHostBufferR.assign(static_cast<std::size_t>(blockSize), 0.0f);
  mPreparedBlockSize = blockSize;
  mPreparedSampleRate = sampleRate;
  mStackToTouch = true;

  mResampler.Reset();
  mAnalogOutFilter.Reset();
  mAnalogOutNeedsReset = false;
  if (mPerformanceModeActive) {
    // The active Performance as edited so far is loaded again.
    mPerformance.Engine().Reset();
    mPerformanceModeActive = mPerformance.Engine().Configure(mPerformance.Active());
  }

  // Changes handed over before the reset are taken first, so that what
  // follows starts from the latest values.
  mEngineHandover.TakePending([this](int index) { ApplyParamOnAudio(index); });
  mSingleEngine.Init();

  const int latency = LatencyAt(sampleRate);
  if (latency != mReportedLatency) {
    mReportedLatency = latency;
    SetLatency(latency);
  }

  mOutputStage.Prepare(sampleRate);
  dsp::PrepareChainOnReset(mEffectChain, mEffectHandover, Params(), sampleRate);

  PushAllParamsToEngine();
  mSingleEngine.SetVolume(mSingleControllers.volume);
  mSingleEngine.SetFoot(mSingleControllers.foot);
  mSingleEngine.SetPortamentoSwitch(mSingleControllers.portamentoSwitch);

  mOutputStage.SetGainTarget(mMasterGain * mPatchGain);
  mOutputStage.SnapGainToTarget();

  for (int m = 0; m < ControllerAssignments::kParamTargets; ++m) {
    mControllerAssignments.SetFromParamValue(m, Params().At(param::CcMapParam(m)).Value(), false);
  }
  // The polyphony the engine gets is applied by the next block.
  Log("OnReset: done (native=%.3f Hz, ratio=%.4f, latency=%d)", ChipRateResampler::kChipRate, ratio, latency);
}

}  // namespace tarn
