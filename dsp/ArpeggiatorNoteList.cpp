/*
 * Keeps the arpeggiator's entries sorted by note number in a fixed array, with a parallel array of
 * their positions in arrival order, and a 128-bit key bitmap with a count of keys down. Add,
 * Remove and RemoveReleased each end by rebuilding the arrival order, so InPlayedOrder stays in
 * step with the entries. Clear also restarts the arrival counter and the key state.
 */
#include "dsp/ArpeggiatorNoteList.h"

namespace tarn::dsp {

bool ArpeggiatorNoteList::PressKey(int note) {
  if (KeyDown(note)) return false;
  // note >> 6 picks the 64-bit word and note & 63 the bit: note 70 sets bit 6 of word 1.
  mKeys[static_cast<std::size_t>(note >> 6)] |= std::uint64_t{1} << (note & 63);
  ++mKeysDown;
  return true;
}

bool ArpeggiatorNoteList::ReleaseKey(int note) {
  if (!KeyDown(note)) return false;
  mKeys[static_cast<std::size_t>(note >> 6)] &= ~(std::uint64_t{1} << (note & 63));
  if (mKeysDown > 0) --mKeysDown;
  return true;
}

int ArpeggiatorNoteList::Find(int note) const {
  for (int i = 0; i < mCount; ++i) {
    if (mEntries[static_cast<std::size_t>(i)].note == note) return i;
  }
  return -1;
}

bool ArpeggiatorNoteList::Add(int note, int channel, float velocity) {
  int index = Find(note);
  if (index < 0) {
    if (mCount >= kMaxNotes) return false;
    index = 0;
    while (index < mCount && mEntries[static_cast<std::size_t>(index)].note <= note) ++index;
    for (int i = mCount; i > index; --i) mEntries[static_cast<std::size_t>(i)] = mEntries[static_cast<std::size_t>(i - 1)];
    ++mCount;
  }
  Entry& entry = mEntries[static_cast<std::size_t>(index)];
  entry.note = static_cast<std::uint8_t>(note);
  entry.channel = static_cast<std::uint8_t>(channel);
  entry.velocity = velocity;
  // A refreshed note also takes a new arrival number, so it moves to the end of the played order.
  entry.order = mArrivals++;
  entry.held = true;
  RebuildPlayOrder();
  return true;
}

bool ArpeggiatorNoteList::Remove(int note) {
  const int index = Find(note);
  if (index < 0) return false;
  RemoveAt(index);
  RebuildPlayOrder();
  return true;
}

void ArpeggiatorNoteList::MarkReleased(int note) {
  const int index = Find(note);
  if (index >= 0) mEntries[static_cast<std::size_t>(index)].held = false;
}

void ArpeggiatorNoteList::RemoveReleased() {
  for (int i = mCount - 1; i >= 0; --i) {
    // Walks backwards so RemoveAt's shift skips no entry. It tests the key bitmap, not the held
    // flag.
    if (!KeyDown(mEntries[static_cast<std::size_t>(i)].note)) RemoveAt(i);
  }
  RebuildPlayOrder();
}

void ArpeggiatorNoteList::Clear() {
  mCount = 0;
  mArrivals = 0;
  mKeys = {};
  mKeysDown = 0;
}

void ArpeggiatorNoteList::RemoveAt(int index) {
  for (int i = index; i + 1 < mCount; ++i) mEntries[static_cast<std::size_t>(i)] = mEntries[static_cast<std::size_t>(i + 1)];
  --mCount;
}

void ArpeggiatorNoteList::RebuildPlayOrder() {
  // Stable insertion sort of the list positions by arrival number.
  for (int i = 0; i < mCount; ++i) {
    const auto position = static_cast<std::uint8_t>(i);
    const std::uint32_t order = mEntries[static_cast<std::size_t>(i)].order;
    int j = i;
    while (j > 0 && mEntries[mPlayOrder[static_cast<std::size_t>(j - 1)]].order > order) {
      mPlayOrder[static_cast<std::size_t>(j)] = mPlayOrder[static_cast<std::size_t>(j - 1)];
      --j;
    }
    mPlayOrder[static_cast<std::size_t>(j)] = position;
  }
}

}  // namespace tarn::dsp
