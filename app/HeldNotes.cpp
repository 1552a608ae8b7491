/*
 * Track counts each note-on and note-off per channel and note in mStrikes, and keeps each
 * channel's sustain pedal as one bit of mSustain. Add merges another input's record into this one.
 * TakeRelease drains the record one message at a time, with every note-off first and then one
 * pedal release per channel.
 */
#include "app/HeldNotes.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace tarn::app {

namespace {

constexpr uint8_t kSustainPedal = 64;
// The release velocity of a keyboard that senses none.
constexpr uint8_t kReleaseVelocity = 64;

}  // namespace

void HeldNotes::Track(const MidiMessage& message) {
  const int kind = message.Kind();
  const int channel = message.Channel();
  if (kind == midi::kNoteOn || kind == midi::kNoteOff) {
    // Masking data1 keeps a stray high bit within the channel's 128 slots.
    uint8_t& strikes = mStrikes[static_cast<std::size_t>(channel * kNotes + (message.data1 & 0x7F))];
    // A note-on of velocity 0 is a note-off.
    if (kind == midi::kNoteOn && message.data2 > 0) {
      // Saturates at 255, so a flood of note-ons cannot wrap the count back to zero and lose the
      // note.
      if (strikes < std::numeric_limits<uint8_t>::max()) ++strikes;
    } else if (strikes > 0) {
      --strikes;
    }
  } else if (kind == midi::kControlChange && message.data1 == kSustainPedal) {
    const auto mask = static_cast<uint16_t>(1u << channel);
    // Values of 64 and above count as pedal down; lower values count as pedal up.
    mSustain = message.data2 >= 64 ? static_cast<uint16_t>(mSustain | mask) : static_cast<uint16_t>(mSustain & ~mask);
  }
}

void HeldNotes::Add(const HeldNotes& other) {
  for (std::size_t i = 0; i < mStrikes.size(); ++i) {
    // Summed counts saturate at 255, the same cap Track keeps.
    mStrikes[i] = static_cast<uint8_t>(std::min(mStrikes[i] + other.mStrikes[i], 255));
  }
  mSustain = static_cast<uint16_t>(mSustain | other.mSustain);
}

bool HeldNotes::TakeRelease(MidiMessage& release) {
  release = MidiMessage();
  const auto held = std::find_if(mStrikes.begin(), mStrikes.end(), [](uint8_t strikes) { return strikes > 0; });
  if (held != mStrikes.end()) {
    --*held;
    // Example: index 300 is channel 2 (300 / 128) and note 44 (300 % 128).
    const int index = static_cast<int>(held - mStrikes.begin());
    release.status = static_cast<uint8_t>((midi::kNoteOff << 4) | (index / kNotes));
    release.data1 = static_cast<uint8_t>(index % kNotes);
    release.data2 = kReleaseVelocity;
    return true;
  }
  if (mSustain == 0) return false;
  // The lowest channel with its pedal down goes first, and the next line clears that lowest set
  // bit: 0b0110 gives channel 1 and leaves 0b0100.
  const int channel = std::countr_zero(mSustain);
  mSustain = static_cast<uint16_t>(mSustain & (mSustain - 1));
  release.status = static_cast<uint8_t>((midi::kControlChange << 4) | channel);
  release.data1 = kSustainPedal;
  release.data2 = 0;
  return true;
}

}  // namespace tarn::app
