#pragma once

#include <cstdint>
#include <vector>

#include "dsp/ArpEvent.h"
#include "dsp/Arpeggiator.h"
#include "dsp/ArpeggiatorTiming.h"

namespace tarn::dsp::testing {

// An arpeggiator event placed on the timeline of the whole run.
struct TimedEvent {
  std::int64_t time = 0;
  bool on = false;
  int note = 0;
  int channel = 0;
  double velocity = 0.0;
};

// Host transport for a run: off, or playing from a position in quarter notes.
struct Transport {
  bool running = false;
  double startPpq = 0.0;
};

// Runs `blocks` blocks of `frames` frames starting at sample `start` of the
// timeline and appends the events; blocks carry the host position of their
// first sample.
inline std::int64_t RunBlocks(Arpeggiator& arp, std::vector<TimedEvent>& events, std::int64_t start, int frames,
                              int blocks, Transport transport = {}) {
  std::vector<ArpEvent> buffer(256);
  for (int b = 0; b < blocks; ++b) {
    const double ppq = transport.startPpq + static_cast<double>(start) * ArpEffectiveTempo(arp.Tempo()) / 60.0 /
                                                 arp.SampleRate();
    const int count = arp.GenerateEvents(frames, buffer.data(), 256, ppq, transport.running);
    for (int i = 0; i < count; ++i) {
      const ArpEvent& e = buffer[static_cast<std::size_t>(i)];
      events.push_back({start + e.sampleOffset, e.noteOn != 0, e.note, e.channel, e.velocity});
    }
    start += frames;
  }
  return start;
}

inline std::vector<int> NoteOnNotes(const std::vector<TimedEvent>& events) {
  std::vector<int> notes;
  for (const TimedEvent& e : events) {
    if (e.on) notes.push_back(e.note);
  }
  return notes;
}

inline std::vector<std::int64_t> NoteOnTimes(const std::vector<TimedEvent>& events) {
  std::vector<std::int64_t> times;
  for (const TimedEvent& e : events) {
    if (e.on) times.push_back(e.time);
  }
  return times;
}

}  // namespace tarn::dsp::testing
