#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dsp/ArpEvent.h"
#include "dsp/Arpeggiator.h"

namespace tarn::dsp {

// Where the render loop plays the arpeggiator's notes.
class ArpNoteSink {
 public:
  virtual ~ArpNoteSink() = default;
  // Key on at MIDI velocity 0..127 on channel 0..15.
  virtual void ArpNoteOn(int note, int channel, int velocity) = 0;
  // Key off; channel is the one the note was started on, or -1 for a note
  // that was not tracked (a Single-engine release is still due).
  virtual void ArpNoteOff(int note, int channel) = 0;
};

// The render loop's side of the arpeggiator: takes the active arpeggiator's
// events for the block, plays them at their offsets, remembers the notes it
// started and releases them whenever the arpeggiator is reset, disappears
// or is replaced, so no note is left sounding. Audio thread only; fixed
// arrays, no allocation.
//
// Per block:
//   ApplyPending on the chain's hand-over, SetTempo with the host tempo;
//   if (player.BeginBlock(chain.FindArpeggiator(), ...)) clear the engines;
//   for each sub-block starting at v: dispatch MIDI due at v (notes go to
//     the arpeggiator while one is active), PlayDue(v), end the sub-block at
//     NextEventOffset() when that lies beyond v;
// and for controllers 123..127, a Performance switch or a polyphony change:
//   ResetArpeggiator / ReleaseStartedNotes.
class ArpeggiatorPlayer {
 public:
  static constexpr int kEventCapacity = 256;
  static constexpr int kMaxStartedNotes = 64;

  // Follows the chain's active arpeggiator (null for none) and collects its
  // events for the block. When the arpeggiator was reset since the last
  // block, the notes it started are released. When it appeared or was
  // replaced, its predecessor's notes are released and the new one is
  // reset; true is then returned and the caller silences the engines (the
  // Single engine's AllNotesOff, the Performance engine's Reset) before it
  // plays anything. When it disappeared, its notes are released.
  bool BeginBlock(Arpeggiator* active, int nFrames, double blockStartPpq, bool transportRunning, ArpNoteSink& sink);

  // Plays, in order, the block's events whose offset is at most position.
  void PlayDue(int position, ArpNoteSink& sink);
  // Offset of the next event not yet played; -1 when none is left.
  int NextEventOffset() const;

  // Controllers 123..127 and a Performance switch: resets the active
  // arpeggiator (if any), drops what is left of this block's events and
  // releases every note the arpeggiator started.
  void ResetArpeggiator(Arpeggiator* active, ArpNoteSink& sink);
  // Releases every note started and not yet released (before a voice-count
  // change, for instance).
  void ReleaseStartedNotes(ArpNoteSink& sink);

  Arpeggiator* Current() const { return mCurrent; }
  int StartedNoteCount() const { return mStartedCount; }
  // The events collected by the last BeginBlock.
  std::span<const ArpEvent> BlockEvents() const { return {mEvents.data(), static_cast<std::size_t>(mEventCount)}; }

 private:
  struct StartedNote {
    std::uint8_t note = 0;
    std::uint8_t channel = 0;
  };

  void Play(const ArpEvent& event, ArpNoteSink& sink);

  std::array<ArpEvent, kEventCapacity> mEvents{};
  int mEventCount = 0;
  int mNextEvent = 0;
  std::array<StartedNote, kMaxStartedNotes> mStarted{};
  int mStartedCount = 0;
  Arpeggiator* mCurrent = nullptr;
  std::uint32_t mGeneration = 0;
};

}  // namespace tarn::dsp
