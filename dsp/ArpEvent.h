#pragma once

#include <cstdint>

namespace tarn::dsp {

// One note event of the arpeggiator for the render loop to play at a sample
// of the current block. A note-off carries channel 0 and velocity 0: the
// render loop releases a note by its number, with the channel it remembered
// when it played the note-on.
struct ArpEvent {
  std::int32_t sampleOffset = 0;  // 0..nFrames - 1
  std::uint8_t noteOn = 0;        // 1 note-on, 0 note-off
  std::uint8_t note = 0;          // 0..127
  std::uint8_t channel = 0;       // 0..15
  double velocity = 0.0;          // 0..1
};

}  // namespace tarn::dsp
