/*
 * Rounds a byte range inward to whole pages and asks the kernel to discard them with madvise.
 * Where that call is not available, it does nothing.
 */
#include "core/base/PageRelease.h"

#include <cstdint>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarn {

void ReleaseResidentPages(void* begin, std::size_t bytes) {
#if defined(__unix__) && defined(MADV_DONTNEED)
  static const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  // With 4096-byte pages, start 5000 and 10000 bytes give first 8192 and end 12288, so one page is
  // released.
  const std::uintptr_t first = (start + kPage - 1) / kPage * kPage;
  const std::uintptr_t end = (start + bytes) / kPage * kPage;
  if (end <= first) return;
  // Private anonymous memory (the heap) reads back as zero-filled pages.
  madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace tarn
