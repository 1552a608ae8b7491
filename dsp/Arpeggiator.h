#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsp/ArpEvent.h"
#include "dsp/ArpeggiatorNoteList.h"
#include "dsp/ArpeggiatorPattern.h"
#include "dsp/EffectBase.h"

namespace tarn::dsp {

// Effect type 12: leaves the audio alone and turns the notes the player
// holds into a timed stream of note events for the engines. The render loop
// feeds it the incoming notes instead of the engines and asks it once per
// block for the block's events (GenerateEvents), which it plays at their
// sample offsets. The step clock runs free at the arpeggiator's tempo, or
// follows the host's position while the host transport runs.
//   p0 Mode  Up / Down / Up-Down / Random / Played / Chord
//   p1 Octaves 1..4          p4 Swing 0.5..0.75 (share of a step pair)
//   p2 Rate 1/64..1/2        p5 Hold (latch released notes) off / on
//   p3 Gate 0.05..1 of a step, from 0.995 tied into the next step
//
// Threads: everything here runs on the audio thread (or in the host reset,
// while no block runs); settings and resets made on other threads reach it
// through the effect chain's hand-over at the start of a block, because the
// note list and the pending note-offs are walked by GenerateEvents. Only
// the reset generation is read from anywhere.
//
// Reset and Prepare clear everything without emitting note-offs; they bump
// the generation, and the render loop then releases the notes it played.
class Arpeggiator final : public EffectBase {
 public:
  static constexpr int kMaxPendingNoteOffs = 32;
  static constexpr double kTieGate = 0.995;

  Arpeggiator();

  // The audio passes unchanged.
  void ProcessBlock(double*, double*, int) override {}

  // A key went down: velocity 0..1, channel 0..15 (clamped); notes above
  // 127 are ignored.
  void NoteOn(int note, double velocity, int channel);
  // A key went up.
  void NoteOff(int note);

  // Writes this block's events in time order to out (at most capacity) and
  // returns their count. blockStartPpq: the host position at the block
  // start in quarter notes, used while transportRunning. With a capacity
  // of at least kMaxPendingNoteOffs no note-off is ever lost: when the
  // buffer runs short, a step leaves out note-ons and keeps room for the
  // note-offs of every note it started. A note is struck only when its
  // note-off can be scheduled.
  int GenerateEvents(int nFrames, ArpEvent* out, int capacity, double blockStartPpq, bool transportRunning);

  // Clears the note list, the keys, the step clock and the pending
  // note-offs (no events), then increments the generation.
  void Reset() override;

  // Changes with every Reset and Prepare; any thread.
  std::uint32_t Generation() const { return mGeneration.load(std::memory_order_acquire); }

  ArpMode Mode() const { return mMode; }
  int Octaves() const { return mOctaves; }
  int RateIndex() const { return mRateIndex; }
  double Gate() const { return mGate; }
  double Swing() const { return mSwing; }
  bool Hold() const { return mHold; }
  double Tempo() const { return mTempo; }
  bool Running() const { return mRunning; }
  const ArpeggiatorNoteList& Notes() const { return mNotes; }
  int PendingNoteOffCount() const { return mPendingCount; }

 protected:
  void ApplySampleRate() override;
  void ApplyParam(int index, double value) override;
  bool WroteSilence(int) const override { return true; }  // the audio passes unchanged
  void ApplyTempo(double bpm) override;

 private:
  struct PendingNoteOff {
    std::uint8_t note = 0;
    bool tied = false;       // released by the next step, not by time
    double remaining = 0.0;  // samples until the note-off (untied)
  };

  // Appends to the caller's buffer; a full buffer drops the event.
  struct EventWriter {
    ArpEvent* out;
    int capacity;
    int count;
    int Free() const { return capacity - count; }
    void Emit(int offset, bool on, int note, int channel, double velocity);
  };

  int SequenceLength() const;
  int StepNotes(int step, std::array<ArpStepNote, ArpeggiatorNoteList::kMaxNotes>& out);
  void Step(EventWriter& events, int sampleOffset, double ppq, bool transportRunning);
  double StepSamples(double ppq, bool transportRunning) const;
  void AdvanceClock(double samples);
  void RemovePending(int index);

  // Settings.
  ArpMode mMode = ArpMode::kUp;
  int mOctaves = 1;
  int mRateIndex = 3;
  double mGate = 0.5;
  double mSwing = 0.5;
  bool mHold = false;
  double mTempo = 120.0;

  ArpeggiatorNoteList mNotes;

  // Step clock.
  bool mRunning = false;
  bool mRestart = false;
  int mStepIndex = 0;
  int mParity = 0;
  double mSamplesToNextStep = 0.0;

  std::array<PendingNoteOff, kMaxPendingNoteOffs> mPending{};
  int mPendingCount = 0;

  // Not reseeded by Reset: Random keeps its sequence across resets.
  ArpRandom mRandom;
  std::atomic<std::uint32_t> mGeneration{0};
};

}  // namespace tarn::dsp
