/*
 * Drives the active arpeggiator block by block. BeginBlock compares its pointer and generation
 * with those seen last, releases what was started when either changed, then fills the event
 * buffer. PlayDue and NextEventOffset walk that buffer with a cursor. Play records each note-on's
 * channel so the matching note-off can hand it to the sink.
 */
#include "dsp/ArpeggiatorPlayer.h"

namespace tarn::dsp {

bool ArpeggiatorPlayer::BeginBlock(Arpeggiator* active, int nFrames, double blockStartPpq, bool transportRunning,
                                   ArpNoteSink& sink) {
  mEventCount = 0;
  mNextEvent = 0;
  bool takeover = false;
  // Same arpeggiator: a changed generation means it was reset, so the notes it started are
  // released here.
  if (active == mCurrent) {
    if (active != nullptr && active->Generation() != mGeneration) {
      ReleaseStartedNotes(sink);
      mGeneration = active->Generation();
    }
  } else {
    ReleaseStartedNotes(sink);
    if (active != nullptr) {
      // Reset bumps the generation, read just below, so the next block sees no change.
      active->Reset();
      takeover = true;
    }
    mCurrent = active;
    mGeneration = active != nullptr ? active->Generation() : 0;
  }
  if (active != nullptr) {
    mEventCount = active->GenerateEvents(nFrames, mEvents.data(), kEventCapacity, blockStartPpq, transportRunning);
  }
  return takeover;
}

void ArpeggiatorPlayer::PlayDue(int position, ArpNoteSink& sink) {
  while (mNextEvent < mEventCount && mEvents[static_cast<std::size_t>(mNextEvent)].sampleOffset <= position) {
    Play(mEvents[static_cast<std::size_t>(mNextEvent++)], sink);
  }
}

int ArpeggiatorPlayer::NextEventOffset() const {
  return mNextEvent < mEventCount ? mEvents[static_cast<std::size_t>(mNextEvent)].sampleOffset : -1;
}

void ArpeggiatorPlayer::Play(const ArpEvent& event, ArpNoteSink& sink) {
  if (event.noteOn != 0) {
    // Velocity 0..1 becomes 0..127 rounded: 0.5 gives 64.
    sink.ArpNoteOn(event.note, event.channel, static_cast<int>(127.0 * event.velocity + 0.5));
    // Beyond 64 unreleased notes a note is played but not tracked.
    if (mStartedCount < kMaxStartedNotes) mStarted[static_cast<std::size_t>(mStartedCount++)] = {event.note, event.channel};
    return;
  }
  // Stays -1 when the note was not tracked. A matching entry is replaced by the last one, so order
  // is not kept.
  int channel = -1;
  for (int i = 0; i < mStartedCount; ++i) {
    if (mStarted[static_cast<std::size_t>(i)].note != event.note) continue;
    channel = mStarted[static_cast<std::size_t>(i)].channel;
    mStarted[static_cast<std::size_t>(i)] = mStarted[static_cast<std::size_t>(mStartedCount - 1)];
    --mStartedCount;
    break;
  }
  sink.ArpNoteOff(event.note, channel);
}

void ArpeggiatorPlayer::ResetArpeggiator(Arpeggiator* active, ArpNoteSink& sink) {
  if (active != nullptr) {
    active->Reset();
    if (active == mCurrent) mGeneration = active->Generation();
  }
  // The rest of the block's events belong to the pattern just cleared.
  mNextEvent = mEventCount;
  ReleaseStartedNotes(sink);
}

void ArpeggiatorPlayer::ReleaseStartedNotes(ArpNoteSink& sink) {
  for (int i = 0; i < mStartedCount; ++i) {
    const StartedNote& started = mStarted[static_cast<std::size_t>(i)];
    sink.ArpNoteOff(started.note, started.channel);
  }
  mStartedCount = 0;
}

}  // namespace tarn::dsp
