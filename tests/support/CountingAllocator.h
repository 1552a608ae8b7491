// Counts the allocations a test program makes, so that a test can show that
// rendering allocates nothing.
//
// This header replaces the program's global allocation functions. A program
// may hold only one definition of each, so the header is included by exactly
// one source file of a test program; a second test that needs the counter
// goes into that file or into a test program of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tarn::test {
namespace counting_allocator {

inline std::atomic<bool> counting{false};
inline thread_local bool countingThisThread = false;
inline std::atomic<long> allocations{0};

inline bool Counting() { return counting.load(std::memory_order_relaxed) || countingThisThread; }

inline void* AllocateCounted(std::size_t size) noexcept {
  if (Counting()) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

// Over-aligned types come here; aligned_alloc wants a size that is a
// multiple of the alignment.
inline void* AllocateCounted(std::size_t size, std::align_val_t alignment) noexcept {
  if (Counting()) allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size == 0 ? 1 : size) + align - 1;
  if (rounded < size) return nullptr;
  return std::aligned_alloc(align, rounded - rounded % align);
}

inline void* AllocateCountedOrThrow(std::size_t size) {
  if (void* memory = AllocateCounted(size)) return memory;
  throw std::bad_alloc();
}

inline void* AllocateCountedOrThrow(std::size_t size, std::align_val_t alignment) {
  if (void* memory = AllocateCounted(size, alignment)) return memory;
  throw std::bad_alloc();
}

// Kept out of line so that the compiler does not pair a free() it sees
// inlined at a call site with the new-expression there and warn of a
// mismatched deallocation.
[[gnu::noinline]] inline void Release(void* memory) noexcept { std::free(memory); }

}  // namespace counting_allocator

// Zeroes the count and counts while alive; Count() tells how many
// allocations were made since construction. Scopes do not nest.
class CountAllocations {
 public:
  CountAllocations() {
    counting_allocator::allocations.store(0);
    counting_allocator::counting.store(true);
  }
  ~CountAllocations() { counting_allocator::counting.store(false); }
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;

  long Count() const { return counting_allocator::allocations.load(); }
};

// The same for the allocations of the thread that makes it only, while
// other threads (a plug-in's idle thread) may allocate as they please.
class CountThisThreadsAllocations {
 public:
  CountThisThreadsAllocations() {
    counting_allocator::allocations.store(0);
    counting_allocator::countingThisThread = true;
  }
  ~CountThisThreadsAllocations() { counting_allocator::countingThisThread = false; }
  CountThisThreadsAllocations(const CountThisThreadsAllocations&) = delete;
  CountThisThreadsAllocations& operator=(const CountThisThreadsAllocations&) = delete;

  long Count() const { return counting_allocator::allocations.load(); }
};

}  // namespace tarn::test

// The replacements must not be inline, hence the one-source-file rule above.
void* operator new(std::size_t size) { return tarn::test::counting_allocator::AllocateCountedOrThrow(size); }
void* operator new[](std::size_t size) { return tarn::test::counting_allocator::AllocateCountedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return tarn::test::counting_allocator::AllocateCounted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return tarn::test::counting_allocator::AllocateCounted(size);
}
void operator delete(void* memory) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete[](void* memory) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  tarn::test::counting_allocator::Release(memory);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  return tarn::test::counting_allocator::AllocateCountedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return tarn::test::counting_allocator::AllocateCountedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return tarn::test::counting_allocator::AllocateCounted(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return tarn::test::counting_allocator::AllocateCounted(size, alignment);
}
void operator delete(void* memory, std::align_val_t) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { tarn::test::counting_allocator::Release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  tarn::test::counting_allocator::Release(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  tarn::test::counting_allocator::Release(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  tarn::test::counting_allocator::Release(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  tarn::test::counting_allocator::Release(memory);
}
