#include "core/base/ResidentBlock.h"

#include <cstring>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarn {

ResidentBlock::~ResidentBlock() { Free(); }

#if defined(__unix__)

void ResidentBlock::Resize(std::size_t bytes) {
  if (bytes == mSize) return;
  Free();
  if (bytes == 0) return;
  static const auto kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (bytes + kPage - 1) / kPage * kPage;
  void* data = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  mData = data;
  mSize = bytes;
  mMapped = mapped;
  // Locking makes the pages present (written, as the mapping is writable)
  // and keeps them; a write to every page is what makes them present where
  // it cannot: it fails above the limit of locked memory, and under the
  // sanitizers it does nothing and says it did. New pages read as zeros.
  mLocked = mlock(data, mapped) == 0;
  auto* pages = static_cast<volatile unsigned char*>(data);
  for (std::size_t at = 0; at < mapped; at += kPage) pages[at] = 0;
}

void ResidentBlock::Free() {
  if (mData != nullptr) munmap(mData, mMapped);
  mData = nullptr;
  mSize = 0;
  mMapped = 0;
  mLocked = false;
}

#else

void ResidentBlock::Resize(std::size_t bytes) {
  if (bytes == mSize) return;
  Free();
  if (bytes == 0) return;
  mData = ::operator new(bytes);
  mSize = bytes;
  mMapped = bytes;
  std::memset(mData, 0, bytes);
}

void ResidentBlock::Free() {
  ::operator delete(mData);
  mData = nullptr;
  mSize = 0;
  mMapped = 0;
}

#endif

}  // namespace tarn
