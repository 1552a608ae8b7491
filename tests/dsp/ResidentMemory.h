/*
 * Counts how many bytes of a range sit in physical memory, using mincore over each page the range
 * touches.
 */
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn::dsp::testing {

// Bytes of [begin, begin + bytes) held in memory, in whole pages.
inline std::size_t ResidentBytes(const void* begin, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // mincore needs a page-aligned start, so the range is rounded down to its page.
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) / page * page;
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(begin) + bytes;
  const std::size_t pages = (end - first + page - 1) / page;
  std::vector<unsigned char> flags(pages);
  // A failing call reports zero.
  if (mincore(reinterpret_cast<void*>(first), end - first, flags.data()) != 0) return 0;
  std::size_t resident = 0;
  // Bit 0 of each flag marks a resident page.
  for (unsigned char f : flags) resident += (f & 1) * page;
  return resident;
}

}  // namespace tarn::dsp::testing
