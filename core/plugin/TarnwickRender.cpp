// The render loop: everything the audio thread does for one host block.
#include <algorithm>
#include <cmath>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TARN_HAS_MXCSR 1
#endif

#include "core/base/StackTouch.h"
#include "core/plugin/Tarnwick.h"

namespace tarn {

namespace {

// Flush-to-zero and denormals-are-zero for the block, the previous control
// word back at its end.
class DenormalGuard {
 public:
  DenormalGuard() {
#ifdef TARN_HAS_MXCSR
    mSaved = _mm_getcsr();
    _mm_setcsr(mSaved | 0x8040u);
#endif
  }
  ~DenormalGuard() {
#ifdef TARN_HAS_MXCSR
    _mm_setcsr(mSaved);
#endif
  }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned mSaved = 0;
};

// A request flag raised on another thread, taken (cleared) on the audio
// thread. Read first: a locked exchange in every block would cost more
// than most blocks' other work.
bool TakeRequest(std::atomic<bool>& flag) {
  return flag.load(std::memory_order_relaxed) && flag.exchange(false, std::memory_order_acq_rel);
}

void RaiseAtomicPeak(std::atomic<float>& peak, float value) {
  float current = peak.load(std::memory_order_relaxed);
  while (value > current && !peak.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

void Tarnwick::ProcessBlock(double** /*inputs*/, double** outputs, int nFrames) {
  if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr || nFrames <= 0) return;
  mRenderThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  DeliverUiMidi();  // what the UI side sent since the last block, at offset 0
  if (mPreparedBlockSize <= 0) {
    // Before the first host reset there is nothing to render into: the
    // messages of the block are still dispatched, the output is silent.
    ApplyPendingChanges();
    DrainMidiQueue(nFrames - 1);
    mMidiQueue.Flush(nFrames);
    std::fill(outputs[0], outputs[0] + nFrames, 0.0);
    std::fill(outputs[1], outputs[1] + nFrames, 0.0);
  } else {
    if (mStackToTouch) {
      TouchStack();
      mStackToTouch = false;
    }
    // A block longer than the host promised is rendered in pieces of the
    // prepared size, each a block of its own.
    const TimeInfo& time = GetTimeInfo();
    const double beatsPerFrame = time.tempo > 0.0 ? time.tempo / (60.0 * mPreparedSampleRate) : 0.0;
    for (int start = 0; start < nFrames; start += mPreparedBlockSize) {
      const int length = std::min(mPreparedBlockSize, nFrames - start);
      RenderBlock(outputs[0] + start, outputs[1] + start, length, time.ppqPos + start * beatsPerFrame);
    }
  }
  mRenderThread.store(std::thread::id(), std::memory_order_relaxed);
}

void Tarnwick::RenderBlock(double* outLeft, double* outRight, int nFrames, double blockStartPpq) {
  ApplyPendingChanges();
  ApplyPolyphonyChange();
  int pickupAt = PlanPerformancePickup(nFrames);
  if (pickupAt == 0) {
    PickUpPublishedPerformance();
    pickupAt = -1;
  }
  mPerformance.Engine().FollowMasterTune(mMasterTuneCents);
  const int solo = mSoloPart.load(std::memory_order_relaxed);
  if (solo >= -1 && solo <= 7) mPerformance.Engine().FollowSoloPart(solo);
  DrainPerformanceEdits();

  DenormalGuard denormals;
  const TimeInfo& time = GetTimeInfo();
  mEffectChain.SetTempo(time.tempo);
  mHostTempo.store(time.tempo, std::memory_order_relaxed);  // shown by the idle handler

  FollowArpeggiator();
  mArpEventCount = 0;
  mArpEventRead = 0;
  if (Arpeggiator* arp = ActiveArpeggiator()) {
    mArpEventCount = std::clamp(arp_link::GenerateEvents(*arp, nFrames, mArpEvents.data(), kArpEventCapacity,
                                                         blockStartPpq, time.transportIsRunning),
                                0, kArpEventCapacity);
  }

  bool hostSilent = true;
  int position = 0;
  while (position < nFrames) {
    if (position == pickupAt) PickUpPublishedPerformance();
    // While a switch waits for the mute ramp's silence, the MIDI that came
    // with it is held for the engine that takes over: played to the outgoing
    // one, it would be cut by the switch unheard. The held messages play at
    // the pickup, inside the silence.
    const bool holdMidi = mPickupWaiting != nullptr;
    if (!holdMidi) DrainMidiQueue(position);
    if (ArpeggiatorChangedSinceFollowed()) {
      // A controller just reset or replaced the arpeggiator: what it
      // scheduled at the block start is void (played now, it would start
      // notes after an all-notes-off), and the notes it started end here.
      mArpEventCount = mArpEventRead;
      FollowArpeggiator();
    }
    while (mArpEventRead < mArpEventCount &&
           mArpEvents[static_cast<std::size_t>(mArpEventRead)].sampleOffset <= position) {
      PlayArpEvent(mArpEvents[static_cast<std::size_t>(mArpEventRead++)]);
    }
    int end = nFrames;
    if (!holdMidi && !mMidiQueue.Empty() && mMidiQueue.Peek().offset > position) {
      end = std::min(end, mMidiQueue.Peek().offset);
    }
    if (mArpEventRead < mArpEventCount) {
      const int next = mArpEvents[static_cast<std::size_t>(mArpEventRead)].sampleOffset;
      if (next > position) end = std::min(end, next);
    }
    if (pickupAt > position) end = std::min(end, pickupAt);
    hostSilent = RenderSubBlock(position, end) && hostSilent;
    position = end;
  }

  float peakL = 0.0f;
  float peakR = 0.0f;
  // The chain's skip moves its effects' clocks on, so it comes last.
  if (hostSilent && IdleSkipping() && mOutputStage.IsQuiet() && mEffectChain.SkipSilentBlock(nFrames)) {
    // Nothing to process: every stage would pass the zeros on unchanged.
    std::fill(outLeft, outLeft + nFrames, 0.0);
    std::fill(outRight, outRight + nFrames, 0.0);
  } else {
    ProcessOutput(outLeft, outRight, nFrames, peakL, peakR);
  }


  mMidiQueue.Flush(nFrames);
  if (mSnapshotState.snapshotPending && mPerformanceModeActive) {
    PerformanceSnapshot& snapshot = mSnapshotHandoff.WriteSlot();
    snapshot.performance = mPerformance.Active();
    snapshot.sourceGeneration = mSnapshotState.pickupGeneration;
    snapshot.processedSequence = mSnapshotState.processedSequence;
    snapshot.snapshotSequence = ++mSnapshotSequence;
    mSnapshotHandoff.PublishWriteSlot();
  }
  mSnapshotState.snapshotPending = false;
  RaiseMeters(peakL, peakR);
}

void Tarnwick::ApplyPendingChanges() {
  mEngineHandover.TakePending([this](int index) { ApplyParamOnAudio(index); });
  mEffectHandover.ApplyPending(mEffectChain);
  mLearnedControllers.TakePending(mControllerAssignments);
  if (TakeRequest(mCcMapResyncRequested)) ResyncCcMapOnAudio();
  if (TakeRequest(mAllNotesOffRequested)) {
    FlushDeferredNoteOffs();
    mSingleEngine.AllNotesOff();
    if (mPerformanceModeActive) mPerformance.Engine().Reset();
  }
  if (TakeRequest(mSingleNotesOffRequested)) mSingleEngine.AllNotesOff();
}

void Tarnwick::ApplyPolyphonyChange() {
  const int requested = mPolyphonyRequested.load(std::memory_order_relaxed);
  if (requested == mPolyphonyApplied) return;
  mPolyphonyApplied = requested;
  FlushDeferredNoteOffs();
  mSingleEngine.SetVoiceCount(requested);
  mPerformance.SetChipCount(std::clamp((requested + 7) / 8, 1, 4));
}

// A newly published Performance replaces what plays at the start of the
// block, unless the mute ramp that the switch requested is still fading out:
// then it waits for the ramp's silence, so that the notes it cuts and the
// resampler it restarts are not heard (the MIDI of the wait is held for the
// new engine meanwhile). Returns the block's sample to pick up at, or -1 for
// none in this block.
int Tarnwick::PlanPerformancePickup(int nFrames) {
  if (mPickupWaiting == nullptr) mPickupWaiting = mPerformanceHandoff.Take();
  if (mPickupWaiting == nullptr) return -1;
  const int wait = mOutputStage.SamplesUntilSilent();
  return wait < nFrames ? wait : -1;
}

void Tarnwick::PickUpPublishedPerformance() {
  // The newest publication wins over one still waiting.
  if (const PublishedPerformance* newer = mPerformanceHandoff.Take()) mPickupWaiting = newer;
  const PublishedPerformance* fresh = mPickupWaiting;
  mPickupWaiting = nullptr;
  if (fresh == nullptr) return;
  mSnapshotState.pickupGeneration = fresh->generation;
  mSnapshotState.processedSequence = fresh->sequence;
  mSnapshotState.snapshotPending = false;
  FlushDeferredNoteOffs();
  if (Arpeggiator* arp = ActiveArpeggiator()) arp_link::Reset(*arp);
  mSingleEngine.AllNotesOff();
  // Resets the engine, then loads the record when it is enabled.
  mPerformanceModeActive = mPerformance.Load(*fresh);
  mResampler.Reset();
  mAnalogOutFilter.Reset();
}

void Tarnwick::DrainPerformanceEdits() {
  const EditDrainReport report = tarn::DrainPerformanceEdits(
      mEditQueue, kMaxEditsPerBlock, [this](const PerformanceEdit& edit) { return mPerformance.ApplyEdit(edit); });
  if (report.removed > 0) {
    mSnapshotState.processedSequence = std::max(mSnapshotState.processedSequence, report.lastRemovedSequence);
    mSnapshotState.snapshotPending = true;
  }
}

Tarnwick::Arpeggiator* Tarnwick::ActiveArpeggiator() {
  return PlayableArpeggiator<Arpeggiator> ? mEffectChain.FindArpeggiator() : nullptr;
}

bool Tarnwick::ArpeggiatorChangedSinceFollowed() {
  Arpeggiator* arp = ActiveArpeggiator();
  if (arp != mLastArpeggiator) return true;
  return arp != nullptr && arp_link::Generation(*arp) != mLastArpGeneration;
}

void Tarnwick::FollowArpeggiator() {
  Arpeggiator* arp = ActiveArpeggiator();
  if (arp == mLastArpeggiator) {
    if (arp != nullptr) {
      const uint64_t generation = arp_link::Generation(*arp);
      if (generation != mLastArpGeneration) {
        FlushDeferredNoteOffs();
        mLastArpGeneration = generation;
      }
    }
    return;
  }
  FlushDeferredNoteOffs();
  if (arp != nullptr) {
    mSingleEngine.AllNotesOff();
    if (mPerformanceModeActive) mPerformance.Engine().Reset();
    arp_link::Reset(*arp);
  }
  mLastArpeggiator = arp;
  mLastArpGeneration = arp != nullptr ? arp_link::Generation(*arp) : 0;
}

void Tarnwick::PlayArpEvent(const ArpEvent& event) {
  const int note = event.note;
  if (event.noteOn) {
    const int velocity = static_cast<int>(127.0 * event.velocity + 0.5);
    if (mPerformanceModeActive) {
      mPerformance.Engine().NoteOn(event.channel, note, velocity);
    } else {
      mSingleEngine.NoteOn(note, velocity);
    }
    if (mArpNoteCount < kArpNoteCapacity) {
      mArpNotes[static_cast<std::size_t>(mArpNoteCount++)] = {static_cast<uint8_t>(note),
                                                              static_cast<uint8_t>(event.channel)};
    }
    return;
  }
  mSingleEngine.NoteOff(note);
  for (int i = 0; i < mArpNoteCount; ++i) {
    ArpNote& entry = mArpNotes[static_cast<std::size_t>(i)];
    if (entry.note != note) continue;
    if (mPerformanceModeActive) mPerformance.Engine().NoteOff(entry.channel, note);
    entry = mArpNotes[static_cast<std::size_t>(--mArpNoteCount)];
    break;
  }
}

void Tarnwick::FlushDeferredNoteOffs() {
  for (int i = 0; i < mArpNoteCount; ++i) {
    const ArpNote& entry = mArpNotes[static_cast<std::size_t>(i)];
    mSingleEngine.NoteOff(entry.note);
    if (mPerformanceModeActive) mPerformance.Engine().NoteOff(entry.channel, entry.note);
  }
  mArpNoteCount = 0;
}

bool Tarnwick::RenderSubBlock(int from, int to) {
  const int n = to - from;
  if (n <= 0) return true;
  const int chipFrames = mResampler.ChipFramesFor(n);
  float* hostL = mHostBufferL.data() + from;
  float* hostR = mHostBufferR.data() + from;
  if (chipFrames > static_cast<int>(mChipBufferL.size())) {
    std::fill(hostL, hostL + n, 0.0f);
    std::fill(hostR, hostR + n, 0.0f);
    return true;
  }
  // Silence from idle chips skips the filter (while its states are clear)
  // and the resampler (while its history is all zeros): both would only
  // compute zeros.
  bool chipSilent = true;
  if (chipFrames > 0) {
    if (mPerformanceModeActive) {
      chipSilent = mPerformance.Engine().Render(mChipBufferL.data(), mChipBufferR.data(), chipFrames);
    } else {
      chipSilent = mSingleEngine.Render(mChipBufferL.data(), mChipBufferR.data(), chipFrames);
    }
    if (mAnalogOutOn.load(std::memory_order_relaxed)) {
      if (mAnalogOutNeedsReset) {
        mAnalogOutFilter.Reset();
        mAnalogOutNeedsReset = false;
      }
      if (!chipSilent || !mAnalogOutFilter.IsClear()) {
        mAnalogOutFilter.Process(mChipBufferL.data(), mChipBufferR.data(), chipFrames);
        chipSilent = false;
      }
    } else {
      mAnalogOutNeedsReset = true;
    }
  }
  return mResampler.Process(mChipBufferL.data(), mChipBufferR.data(), chipFrames, hostL, hostR, n, chipSilent);
}

void Tarnwick::ProcessOutput(double* outLeft, double* outRight, int nFrames, float& peakL, float& peakR) {
  if (!mEffectChain.AnyActive()) {
    mOutputStage.ProcessBlock(mHostBufferL.data(), mHostBufferR.data(), outLeft, outRight, nFrames, peakL, peakR);
    return;
  }
  // The chain works in place in the outputs, one block per slot.
  std::copy(mHostBufferL.data(), mHostBufferL.data() + nFrames, outLeft);
  std::copy(mHostBufferR.data(), mHostBufferR.data() + nFrames, outRight);
  mEffectChain.ProcessBlock(outLeft, outRight, nFrames);
  mOutputStage.ProcessBlock(outLeft, outRight, outLeft, outRight, nFrames, peakL, peakR);
}

void Tarnwick::RaiseMeters(float peakL, float peakR) {
  RaiseAtomicPeak(mMeterPeakL, peakL);
  RaiseAtomicPeak(mMeterPeakR, peakR);
}

}  // namespace tarn
