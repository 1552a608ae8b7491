#include "dsp/Arpeggiator.h"

#include <algorithm>
#include <cmath>

#include "dsp/ArpeggiatorTiming.h"
#include "dsp/ModulationMath.h"

namespace tarn::dsp {

namespace {

constexpr double kNever = 1e300;
// A counter this close to 0 is due (the sums of fractional step lengths
// leave rounding dust).
constexpr double kDue = 1e-9;
// Iterations of GenerateEvents beyond one per frame: room for the note-off
// instants between steps.
constexpr int kExtraIterations = 136;
// An instant this little before a sample boundary belongs to that sample:
// a length like 0.6 x 1.5 x 44100 comes out a hair short of 39690 in
// binary floating point and would otherwise land one sample early.
constexpr double kSampleSnap = 1e-6;

}  // namespace

Arpeggiator::Arpeggiator() { ApplySampleRate(); }

void Arpeggiator::ApplySampleRate() {
  // Step and gate lengths are worked out from the rate at every step; there
  // is nothing to convert ahead.
}

void Arpeggiator::ApplyParam(int index, double value) {
  switch (index) {
    case 0:
      mMode = static_cast<ArpMode>(std::clamp(RoundHalfAway(5.0 * value), 0, kArpModeCount - 1));
      break;
    case 1:
      mOctaves = std::clamp(RoundHalfAway(3.0 * value), 0, 3) + 1;
      break;
    case 2:
      mRateIndex = std::clamp(RoundHalfAway(11.0 * value), 0, static_cast<int>(kArpRateBeats.size()) - 1);
      break;
    case 3:
      mGate = 0.05 + 0.95 * value;
      break;
    case 4:
      mSwing = 0.5 + 0.25 * value;
      break;
    case 5: {
      const bool hold = value >= 0.5;
      // Letting go of hold drops the latched notes whose keys are up.
      if (mHold && !hold) mNotes.RemoveReleased();
      mHold = hold;
      break;
    }
    default:
      break;
  }
}

void Arpeggiator::ApplyTempo(double bpm) { mTempo = bpm; }

void Arpeggiator::Reset() {
  mNotes.Clear();
  mRunning = false;
  mRestart = false;
  mStepIndex = 0;
  mParity = 0;
  mSamplesToNextStep = 0.0;
  mPendingCount = 0;
  mGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void Arpeggiator::NoteOn(int note, double velocity, int channel) {
  if (note < 0 || note > 127) return;
  const int oldCount = mNotes.Count();
  const bool wasEmpty = mHold ? mNotes.KeysDown() == 0 : oldCount == 0;
  mNotes.PressKey(note);
  // With hold, the first key after all were up starts a new chord.
  if (mHold && wasEmpty) mNotes.ClearNotes();
  const int clampedChannel = std::clamp(channel, 0, 15);
  const double clampedVelocity = velocity > 0.0 ? std::min(velocity, 1.0) : 0.0;
  mNotes.Add(note, clampedChannel, static_cast<float>(clampedVelocity));
  if (wasEmpty || oldCount == 0) mRestart = true;
}

void Arpeggiator::NoteOff(int note) {
  if (note < 0 || note > 127) return;
  mNotes.ReleaseKey(note);
  if (mHold) {
    mNotes.MarkReleased(note);
  } else {
    mNotes.Remove(note);
  }
}

int Arpeggiator::SequenceLength() const { return ArpSequenceLength(mMode, mNotes.Count(), mOctaves); }

int Arpeggiator::StepNotes(int step, std::array<ArpStepNote, ArpeggiatorNoteList::kMaxNotes>& out) {
  return ArpStepNotes(mMode, mNotes, mOctaves, step, mRandom, out);
}

double Arpeggiator::StepSamples(double ppq, bool transportRunning) const {
  const double beats = kArpRateBeats[static_cast<std::size_t>(mRateIndex)];
  if (transportRunning) return ArpSyncedStepSamples(beats, mTempo, mSwing, ppq, SampleRate());
  return ArpFreeStepSamples(beats, mTempo, mSwing, (mParity & 1) != 0, SampleRate());
}

void Arpeggiator::EventWriter::Emit(int offset, bool on, int note, int channel, double velocity) {
  if (count >= capacity) return;
  ArpEvent& event = out[count++];
  event.sampleOffset = offset;
  event.noteOn = on ? 1 : 0;
  event.note = static_cast<std::uint8_t>(note);
  event.channel = on ? static_cast<std::uint8_t>(channel) : 0;
  event.velocity = on ? velocity : 0.0;
}

void Arpeggiator::RemovePending(int index) {
  mPending[static_cast<std::size_t>(index)] = mPending[static_cast<std::size_t>(mPendingCount - 1)];
  --mPendingCount;
}

void Arpeggiator::Step(EventWriter& events, int sampleOffset, double ppq, bool transportRunning) {
  const int length = SequenceLength();

  // Notes tied over from the last step end now, around this step's notes.
  std::array<std::uint8_t, kMaxPendingNoteOffs> tied{};
  std::array<bool, kMaxPendingNoteOffs> tiedReleased{};
  int tiedCount = 0;
  for (int i = mPendingCount - 1; i >= 0; --i) {
    if (!mPending[static_cast<std::size_t>(i)].tied) continue;
    tied[static_cast<std::size_t>(tiedCount++)] = mPending[static_cast<std::size_t>(i)].note;
    RemovePending(i);
  }

  if (length < 1) {
    for (int i = 0; i < tiedCount; ++i) events.Emit(sampleOffset, false, tied[static_cast<std::size_t>(i)], 0, 0.0);
    mRunning = false;
    return;
  }

  // A step whose notes all pass 127 is skipped; one round of the pattern at
  // most.
  std::array<ArpStepNote, ArpeggiatorNoteList::kMaxNotes> notes;
  int noteCount = 0;
  for (int attempt = 0; attempt < length && noteCount == 0; ++attempt) {
    noteCount = StepNotes(mStepIndex, notes);
    mStepIndex = (mStepIndex + 1) % length;
  }

  const double stepLength = std::max(StepSamples(ppq, transportRunning), 1.0);
  ++mParity;
  const bool tie = mGate >= kTieGate;
  mSamplesToNextStep = stepLength;
  const double gateLength = std::max(mGate * stepLength, 1.0);

  // A tied note struck again is released just before its new note-on.
  int tiedOutstanding = tiedCount;
  for (int i = 0; i < tiedCount; ++i) {
    const int note = tied[static_cast<std::size_t>(i)];
    for (int k = 0; k < noteCount; ++k) {
      if (notes[static_cast<std::size_t>(k)].note != note) continue;
      events.Emit(sampleOffset, false, note, 0, 0.0);
      tiedReleased[static_cast<std::size_t>(i)] = true;
      --tiedOutstanding;
      break;
    }
  }

  for (int k = 0; k < noteCount; ++k) {
    const ArpStepNote& struck = notes[static_cast<std::size_t>(k)];
    for (int i = mPendingCount - 1; i >= 0; --i) {
      if (mPending[static_cast<std::size_t>(i)].note != struck.note) continue;
      events.Emit(sampleOffset, false, struck.note, 0, 0.0);
      RemovePending(i);
    }
    // Strike only a note whose note-off is sure to be delivered: the
    // pending list has room, and the buffer keeps a place for every note-off
    // still owed in this block.
    const bool pendingRoom = mPendingCount < kMaxPendingNoteOffs;
    const bool bufferRoom = events.Free() - mPendingCount - tiedOutstanding >= 2;
    if (!pendingRoom || !bufferRoom) continue;
    events.Emit(sampleOffset, true, struck.note, struck.channel, struck.velocity);
    mPending[static_cast<std::size_t>(mPendingCount++)] = {static_cast<std::uint8_t>(struck.note), tie,
                                                            tie ? 0.0 : gateLength};
  }

  // The other tied notes overlap into this step and end after its note-ons.
  for (int i = 0; i < tiedCount; ++i) {
    if (!tiedReleased[static_cast<std::size_t>(i)]) events.Emit(sampleOffset, false, tied[static_cast<std::size_t>(i)], 0, 0.0);
  }
}

void Arpeggiator::AdvanceClock(double samples) {
  if (mRunning) mSamplesToNextStep -= samples;
  for (int i = 0; i < mPendingCount; ++i) {
    PendingNoteOff& pending = mPending[static_cast<std::size_t>(i)];
    if (!pending.tied) pending.remaining -= samples;
  }
}

int Arpeggiator::GenerateEvents(int nFrames, ArpEvent* out, int capacity, double blockStartPpq,
                                bool transportRunning) {
  if (out == nullptr || capacity <= 0 || nFrames <= 0) return 0;
  if (mRestart) {
    // A new pattern: its first step plays at the block start.
    mRunning = true;
    mRestart = false;
    mStepIndex = 0;
    mParity = 0;
    mSamplesToNextStep = 0.0;
  }

  EventWriter events{out, capacity, 0};
  const double beatsPerSample = ArpEffectiveTempo(mTempo) / 60.0 / SampleRate();
  double elapsed = 0.0;
  for (int iteration = 0; iteration < nFrames + kExtraIterations; ++iteration) {
    double nextNoteOff = kNever;
    for (int i = 0; i < mPendingCount; ++i) {
      const PendingNoteOff& pending = mPending[static_cast<std::size_t>(i)];
      if (!pending.tied) nextNoteOff = std::min(nextNoteOff, pending.remaining);
    }
    const double nextStep = mRunning ? mSamplesToNextStep : kNever;
    const double wait = std::min(nextStep, nextNoteOff);
    const double time = elapsed + wait;
    if (time + kSampleSnap >= nFrames) {
      AdvanceClock(nFrames - elapsed);
      return events.count;
    }
    AdvanceClock(wait);
    const int offset = std::clamp(static_cast<int>(time + kSampleSnap), 0, nFrames - 1);

    bool releasedAny = false;
    for (int i = mPendingCount - 1; i >= 0; --i) {
      const PendingNoteOff& pending = mPending[static_cast<std::size_t>(i)];
      if (pending.tied || pending.remaining > kDue) continue;
      events.Emit(offset, false, pending.note, 0, 0.0);
      RemovePending(i);
      releasedAny = true;
    }

    if (mRunning && mSamplesToNextStep <= kDue) {
      Step(events, offset, blockStartPpq + time * beatsPerSample, transportRunning);
    } else if (!releasedAny) {
      return events.count;
    }
    elapsed = time;
  }
  return events.count;
}

}  // namespace tarn::dsp
