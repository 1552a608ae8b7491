#pragma once

#include <array>
#include <cstdint>

namespace tarn::dsp {

// The notes the arpeggiator plays from: up to 16 entries sorted by note
// number, with the order in which they arrived, and the keys that are down
// now (a latched note stays listed after its key went up). Fixed arrays
// only; a full list drops the new note.
class ArpeggiatorNoteList {
 public:
  static constexpr int kMaxNotes = 16;

  struct Entry {
    std::uint8_t note = 0;
    std::uint8_t channel = 0;
    float velocity = 0.0f;
    std::uint32_t order = 0;  // arrival sequence number
    bool held = false;        // the key is still down
  };

  int Count() const { return mCount; }
  bool Empty() const { return mCount == 0; }
  // Entry i in ascending note order, i < Count().
  const Entry& At(int i) const { return mEntries[static_cast<std::size_t>(i)]; }
  // Entry of the i-th note in order of arrival, i < Count().
  const Entry& InPlayedOrder(int i) const { return At(mPlayOrder[static_cast<std::size_t>(i)]); }

  // Key state, note 0..127.
  bool KeyDown(int note) const { return (mKeys[static_cast<std::size_t>(note >> 6)] >> (note & 63)) & 1u; }
  int KeysDown() const { return mKeysDown; }
  // Marks the key down; false when it already was.
  bool PressKey(int note);
  // Marks the key up; false when it was not down.
  bool ReleaseKey(int note);

  // Lists the note (or refreshes it when listed) with the next arrival
  // number and held set; false when the list is full and the note was not
  // listed.
  bool Add(int note, int channel, float velocity);
  // Removes the first entry with this note; false when there is none.
  bool Remove(int note);
  // Clears the held flag of the first entry with this note.
  void MarkReleased(int note);
  // Removes every entry whose key is up (latched notes).
  void RemoveReleased();

  void ClearNotes() { mCount = 0; }
  // Notes, keys and the arrival counter.
  void Clear();

 private:
  int Find(int note) const;
  void RemoveAt(int index);
  void RebuildPlayOrder();

  std::array<Entry, kMaxNotes> mEntries{};
  std::array<std::uint8_t, kMaxNotes> mPlayOrder{};
  int mCount = 0;
  std::uint32_t mArrivals = 0;
  std::array<std::uint64_t, 2> mKeys{};
  int mKeysDown = 0;
};

}  // namespace tarn::dsp
