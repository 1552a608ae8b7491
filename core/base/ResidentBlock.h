#pragma once

#include <cstddef>

namespace tarn {

// A block of memory that the audio thread may write without taking a page
// fault: allocated, every page written once and, where the system allows
// it, locked into RAM (otherwise it stays resident as long as the system
// does not run short of memory). All of that happens off the audio thread,
// in Resize.
class ResidentBlock {
 public:
  ResidentBlock() = default;
  ~ResidentBlock();
  ResidentBlock(const ResidentBlock&) = delete;
  ResidentBlock& operator=(const ResidentBlock&) = delete;

  // Makes the block `bytes` long (0 frees it), zeroed; a block that already
  // has that size is kept as it is. Allocates, and so never on the audio
  // thread.
  void Resize(std::size_t bytes);

  void* Data() const { return mData; }
  std::size_t Size() const { return mSize; }
  // Whether the system locked the block into RAM.
  bool Locked() const { return mLocked; }

 private:
  void Free();

  void* mData = nullptr;
  std::size_t mSize = 0;
  std::size_t mMapped = 0;  // whole pages
  bool mLocked = false;
};

}  // namespace tarn
