#include "app/HeldNotes.h"

#include <bit>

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
    const int bit = channel * kNotes + (message.data1 & 0x7F);
    const uint64_t mask = uint64_t{1} << (bit % 64);
    // A note-on of velocity 0 is a note-off.
    if (kind == midi::kNoteOn && message.data2 > 0) {
      mNotes[static_cast<std::size_t>(bit / 64)] |= mask;
    } else {
      mNotes[static_cast<std::size_t>(bit / 64)] &= ~mask;
    }
  } else if (kind == midi::kControlChange && message.data1 == kSustainPedal) {
    const auto mask = static_cast<uint16_t>(1u << channel);
    mSustain = message.data2 >= 64 ? static_cast<uint16_t>(mSustain | mask) : static_cast<uint16_t>(mSustain & ~mask);
  }
}

void HeldNotes::Add(const HeldNotes& other) {
  for (std::size_t i = 0; i < mNotes.size(); ++i) mNotes[i] |= other.mNotes[i];
  mSustain = static_cast<uint16_t>(mSustain | other.mSustain);
}

bool HeldNotes::TakeRelease(MidiMessage& release) {
  release = MidiMessage();
  for (std::size_t i = 0; i < mNotes.size(); ++i) {
    if (mNotes[i] == 0) continue;
    const int low = std::countr_zero(mNotes[i]);
    mNotes[i] &= mNotes[i] - 1;
    const int bit = static_cast<int>(i) * 64 + low;
    release.status = static_cast<uint8_t>((midi::kNoteOff << 4) | (bit / kNotes));
    release.data1 = static_cast<uint8_t>(bit % kNotes);
    release.data2 = kReleaseVelocity;
    return true;
  }
  if (mSustain == 0) return false;
  const int channel = std::countr_zero(mSustain);
  mSustain = static_cast<uint16_t>(mSustain & (mSustain - 1));
  release.status = static_cast<uint8_t>((midi::kControlChange << 4) | channel);
  release.data1 = kSustainPedal;
  release.data2 = 0;
  return true;
}

}  // namespace tarn::app
