// The audio side: buses, processing setup and process(), which hands the
// host's events, controller parameters and automation to the instrument in
// sample order and renders its output. process() allocates nothing, takes
// no lock and writes no log line; a block whose work throws is silence, and
// the idle handler logs the first such block.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "vst3/Vst3Events.h"
#include "vst3/Vst3Plugin.h"

namespace tarn::vst3 {

using namespace Steinberg;

namespace {

int ClampOffset(int32 offset, int blockLength) { return std::clamp<int32>(offset, 0, std::max(blockLength - 1, 0)); }

}  // namespace

tresult PLUGIN_API Vst3Plugin::getControllerClassId(TUID /*classId*/) {
  return kNotImplemented;  // the controller is this object
}

tresult PLUGIN_API Vst3Plugin::setIoMode(Vst::IoMode /*mode*/) { return kNotImplemented; }

int32 PLUGIN_API Vst3Plugin::getBusCount(Vst::MediaType type, Vst::BusDirection dir) {
  return mBuses.Count(type, dir);
}

tresult PLUGIN_API Vst3Plugin::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                          Vst::BusInfo& bus) {
  return mBuses.Describe(type, dir, index, bus) ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::getRoutingInfo(Vst::RoutingInfo& /*inInfo*/, Vst::RoutingInfo& /*outInfo*/) {
  return kNotImplemented;
}

tresult PLUGIN_API Vst3Plugin::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) {
  return mBuses.SetActive(type, dir, index, state != 0) ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Vst3Plugin::setActive(TBool state) try {
  mActive = state != 0;
  if (mActive && mSetup.sampleRate > 0.0 && mSetup.maxSamplesPerBlock > 0) {
    mPlug->SetSampleRate(mSetup.sampleRate);
    mPlug->SetBlockSize(mSetup.maxSamplesPerBlock);
    mPlug->OnReset();
  }
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: setActive");
  return kInternalError;
}

tresult PLUGIN_API Vst3Plugin::setBusArrangements(Vst::SpeakerArrangement* /*inputs*/, int32 numIns,
                                                  Vst::SpeakerArrangement* outputs, int32 numOuts) {
  // The configured buses are the only arrangement offered.
  const bool sameOutputs = numOuts == mBuses.Count(Vst::kAudio, Vst::kOutput) &&
                           (numOuts == 0 || (outputs != nullptr &&
                                             outputs[0] == Vst3Buses::Arrangement(mBuses.OutputChannels())));
  return numIns == mBuses.Count(Vst::kAudio, Vst::kInput) && numIns == 0 && sameOutputs ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) {
  if (dir != Vst::kOutput || index != 0 || mBuses.Count(Vst::kAudio, Vst::kOutput) == 0) return kInvalidArgument;
  arr = Vst3Buses::Arrangement(mBuses.OutputChannels());
  return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Vst3Plugin::getLatencySamples() {
  const int samples = mLatency.load();
  mLatencyRead.store(true);
  // Read in time: no restart is needed for it.
  if (mLatency.load() == samples) mLatencyRestartPending.store(false);
  return static_cast<uint32>(std::max(samples, 0));
}

tresult PLUGIN_API Vst3Plugin::setupProcessing(Vst::ProcessSetup& setup) try {
  if (!(setup.sampleRate > 0.0) || setup.maxSamplesPerBlock <= 0) return kInvalidArgument;
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  mSetup = setup;
  UpdateLatency(Tarnwick::LatencyAt(setup.sampleRate));
  // The instrument renders doubles: 32-bit hosts get them converted, and a
  // deactivated output bus is rendered here and dropped.
  mScratchLeft.assign(static_cast<std::size_t>(setup.maxSamplesPerBlock), 0.0);
  mScratchRight.assign(static_cast<std::size_t>(setup.maxSamplesPerBlock), 0.0);
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: setupProcessing");
  return kInternalError;
}

tresult PLUGIN_API Vst3Plugin::setProcessing(TBool /*state*/) { return kResultOk; }

uint32 PLUGIN_API Vst3Plugin::getTailSamples() {
  // Delay and reverb in the effect chain ring on after the last note.
  return Vst::kInfiniteTail;
}

uint32 PLUGIN_API Vst3Plugin::getProcessContextRequirements() {
  using Requirements = Vst::IProcessContextRequirements::Flags;
  return Requirements::kNeedTempo | Requirements::kNeedProjectTimeMusic | Requirements::kNeedTransportState;
}

// Inlined into process(): its guard costs no call either.
[[gnu::always_inline]] inline void Vst3Plugin::ProcessInPieces(Vst::ProcessData& data) {
  ApplyParameterChanges(data.inputParameterChanges);
  mInputEvents = mBuses.IsActive(Vst::kEvent, Vst::kInput) ? data.inputEvents : nullptr;
  mInputEventCount = mInputEvents != nullptr ? mInputEvents->getEventCount() : 0;
  mNextInputEvent = 0;
  mOutputEvents = data.outputEvents;
  mSysExOutUsed = 0;

  TimeInfo time;
  if (const Vst::ProcessContext* context = data.processContext) {
    if ((context->state & Vst::ProcessContext::kTempoValid) != 0) time.tempo = context->tempo;
    if ((context->state & Vst::ProcessContext::kProjectTimeMusicValid) != 0) time.ppqPos = context->projectTimeMusic;
    time.transportIsRunning = (context->state & Vst::ProcessContext::kPlaying) != 0;
  }
  mBlockTime = time;

  const int pieceLength = static_cast<int>(mScratchLeft.size());
  if (data.numSamples == 0 || pieceLength == 0) {
    // A parameter flush, or a host that skipped setupProcessing: the
    // messages still reach the instrument, nothing is rendered.
    mPieceStart = 0;
    DeliverInputsBefore(INT_MAX, 0);
    if (pieceLength == 0 && data.numSamples > 0) RenderPiece(data, 0, data.numSamples);
  } else {
    // Pieces of at most the promised block size, each given the messages
    // that fall inside it.
    for (int start = 0; start < data.numSamples; start += pieceLength) {
      RenderPiece(data, start, std::min(pieceLength, data.numSamples - start));
    }
  }
  EndBlock();
}

tresult PLUGIN_API Vst3Plugin::process(Vst::ProcessData& data) {
  if (data.numSamples < 0) return kInvalidArgument;
  // Nothing that throws in a block (the host's own objects, the instrument)
  // may reach the host, which would end: the block is silence instead, and
  // the idle handler logs it. The handlers cost nothing while nothing throws.
  try {
    ProcessInPieces(data);
  } catch (const std::exception& failure) {
    FailBlock(data, failure.what());
  } catch (...) {
    FailBlock(data, "an exception of unknown type");
  }
  return kResultOk;
}

void Vst3Plugin::EndBlock() {
  mInputEvents = nullptr;
  mOutputEvents = nullptr;
  mCcCursorCount = 0;
}

void Vst3Plugin::FailBlock(Vst::ProcessData& data, const char* what) noexcept {
  EndBlock();
  for (int32 b = 0; data.outputs != nullptr && b < data.numOutputs; ++b) {
    Vst::AudioBusBuffers& bus = data.outputs[b];
    for (int32 c = 0; c < bus.numChannels; ++c) {
      if (data.symbolicSampleSize == Vst::kSample64) {
        if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr) {
          std::fill_n(bus.channelBuffers64[c], data.numSamples, 0.0);
        }
      } else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr) {
        std::fill_n(bus.channelBuffers32[c], data.numSamples, 0.0f);
      }
    }
    bus.silenceFlags = bus.numChannels >= 64 ? ~uint64{0} : (uint64{1} << bus.numChannels) - 1;
  }
  // The first failure's words are kept for the log, written before the
  // count says they are there; later ones are only counted.
  if (mProcessFailures.load(std::memory_order_relaxed) == 0) {
    std::strncpy(mFirstProcessFailure.data(), what != nullptr ? what : "", mFirstProcessFailure.size() - 1);
  }
  mProcessFailures.fetch_add(1, std::memory_order_release);
}

void Vst3Plugin::LogProcessFailure() {
  if (mProcessFailureLogged || mProcessFailures.load(std::memory_order_acquire) == 0) return;
  mProcessFailureLogged = true;
  Log("Vst3: process: %s (the block was silenced)", mFirstProcessFailure.data());
}

void Vst3Plugin::ApplyParameterChanges(Vst::IParameterChanges* changes) {
  mCcCursorCount = 0;
  if (changes == nullptr) return;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    Vst::IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const int32 points = queue->getPointCount();
    if (points <= 0) continue;
    const Vst::ParamID id = queue->getParameterId();
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
    if (IsPlugParam(id)) {
      // Automation applies at the start of the block, with the block's last value.
      if (queue->getPoint(points - 1, offset, value) == kResultOk) {
        mPlug->SetParameterValueFromHost(static_cast<int>(id), value);
      }
    } else if (IsCcParamId(static_cast<int>(id)) && mCcCursorCount < kCcParamCount) {
      // Controller parameters become MIDI messages, one per point, in order.
      mCcCursors[static_cast<std::size_t>(mCcCursorCount++)] = CcCursor{queue, static_cast<int>(id), 0, points};
      if (queue->getPoint(points - 1, offset, value) == kResultOk) {
        mCcValues[static_cast<std::size_t>(CcParamSlot(static_cast<int>(id)))].store(value, std::memory_order_relaxed);
      }
    }
  }
}

void Vst3Plugin::RenderPiece(Vst::ProcessData& data, int start, int length) {
  mPieceStart = start;
  DeliverInputsBefore(start + length, data.numSamples);

  TimeInfo time = mBlockTime;
  if (start > 0 && time.tempo > 0.0 && mSetup.sampleRate > 0.0) {
    time.ppqPos += start * time.tempo / (60.0 * mSetup.sampleRate);
  }
  mPlug->SetTimeInfo(time);

  Vst::AudioBusBuffers* bus =
      data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].numChannels >= 2 ? &data.outputs[0] : nullptr;
  const bool hostDoubles = bus != nullptr && data.symbolicSampleSize == Vst::kSample64 &&
                           bus->channelBuffers64 != nullptr && bus->channelBuffers64[0] != nullptr &&
                           bus->channelBuffers64[1] != nullptr;
  const bool hostFloats = bus != nullptr && data.symbolicSampleSize == Vst::kSample32 &&
                          bus->channelBuffers32 != nullptr && bus->channelBuffers32[0] != nullptr &&
                          bus->channelBuffers32[1] != nullptr;
  if (hostDoubles) {
    double* outputs[2] = {bus->channelBuffers64[0] + start, bus->channelBuffers64[1] + start};
    mPlug->ProcessBlock(nullptr, outputs, length);
  } else if (length <= static_cast<int>(mScratchLeft.size())) {
    double* outputs[2] = {mScratchLeft.data(), mScratchRight.data()};
    mPlug->ProcessBlock(nullptr, outputs, length);
    if (hostFloats) {
      std::copy(mScratchLeft.begin(), mScratchLeft.begin() + length, bus->channelBuffers32[0] + start);
      std::copy(mScratchRight.begin(), mScratchRight.begin() + length, bus->channelBuffers32[1] + start);
    }
  } else if (hostFloats) {
    // Never set up: nothing to render with.
    std::fill(bus->channelBuffers32[0] + start, bus->channelBuffers32[0] + start + length, 0.0f);
    std::fill(bus->channelBuffers32[1] + start, bus->channelBuffers32[1] + start + length, 0.0f);
  }
  if (bus != nullptr) bus->silenceFlags = 0;
}

void Vst3Plugin::DeliverInputsBefore(int end, int blockLength) {
  // Merges the host's event list with the controller-parameter points by
  // sample offset (events first at equal offsets); both are in order within
  // themselves.
  while (true) {
    int bestOffset = INT_MAX;
    int bestCursor = -1;  // -1: the next event, else a controller cursor
    bool haveEvent = false;
    Vst::Event event{};
    while (mNextInputEvent < mInputEventCount && !haveEvent) {
      if (mInputEvents->getEvent(mNextInputEvent, event) == kResultOk) {
        haveEvent = true;
        bestOffset = ClampOffset(event.sampleOffset, blockLength);
      } else {
        ++mNextInputEvent;
      }
    }
    for (int c = 0; c < mCcCursorCount; ++c) {
      CcCursor& cursor = mCcCursors[static_cast<std::size_t>(c)];
      if (cursor.point >= cursor.count) continue;
      int32 offset = 0;
      Vst::ParamValue value = 0.0;
      if (cursor.queue->getPoint(cursor.point, offset, value) != kResultOk) {
        cursor.point = cursor.count;
        continue;
      }
      const int clamped = ClampOffset(offset, blockLength);
      if (clamped < bestOffset) {
        bestOffset = clamped;
        bestCursor = c;
      }
    }
    if (bestOffset == INT_MAX || bestOffset >= end) return;
    const int offset = bestOffset - mPieceStart;
    if (bestCursor < 0) {
      DeliverEvent(event, offset);
      ++mNextInputEvent;
    } else {
      CcCursor& cursor = mCcCursors[static_cast<std::size_t>(bestCursor)];
      int32 pointOffset = 0;
      Vst::ParamValue value = 0.0;
      cursor.queue->getPoint(cursor.point++, pointOffset, value);
      mPlug->ProcessMidiMsg(CcParamMessage(cursor.id, value, offset));
    }
  }
}

void Vst3Plugin::DeliverEvent(const Vst::Event& event, int offset) {
  if (event.type == Vst::Event::kDataEvent) {
    if (event.data.type != Vst::DataEvent::kMidiSysEx || event.data.bytes == nullptr) return;
    SysExMessage message;
    message.offset = offset;
    message.size = static_cast<int32_t>(std::min<uint32>(event.data.size, INT32_MAX));
    message.data = event.data.bytes;
    mPlug->ProcessSysEx(message);
    return;
  }
  MidiMessage message;
  if (!EventToMidi(event, message)) return;
  message.offset = offset;
  mPlug->ProcessMidiMsg(message);
}

}  // namespace tarn::vst3
