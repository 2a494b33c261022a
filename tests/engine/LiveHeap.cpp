// Replaces the global operator new and delete with counting ones over malloc.
#include "LiveHeap.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace live_heap {

namespace {

// Usable bytes of blocks not yet given back. Constant initialization makes both counters ready
// before any static constructor can allocate.
std::atomic<std::uint64_t> held{0};
// Running total of requested bytes; Give never lowers it, so it only grows, unlike held.
std::atomic<std::uint64_t> asked{0};

void* Take(std::size_t bytes, std::size_t alignment) noexcept {
  // A successful new must return a non-null pointer even for zero bytes, and malloc(0) may return
  // null. Such a request therefore adds 1 to asked.
  if (bytes == 0) bytes = 1;
  void* block = nullptr;
  // malloc already guarantees this alignment; only stricter requests, such as 64, need
  // posix_memalign. Both kinds of block can go to free, so Give needs no alignment.
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(bytes);
  } else if (posix_memalign(&block, alignment, bytes) != 0) {
    block = nullptr;
  }
  if (block != nullptr) {
    // Counts the allocator's real block size, which may exceed the request. Give can read the same
    // figure from the pointer alone, so the two cancel exactly.
    held += malloc_usable_size(block);
    asked += bytes;
  }
  return block;
}

void* TakeOrThrow(std::size_t bytes, std::size_t alignment) {
  void* block = Take(bytes, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Give(void* block) noexcept {
  if (block == nullptr) return;
  // The size must be read before free, while the block is still valid.
  held -= malloc_usable_size(block);
  std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// The two loads are separate, so allocations on other threads may fall between them.
Counts Now() { return {held.load(), asked.load()}; }

}  // namespace live_heap

using live_heap::Give;
using live_heap::kPlain;
using live_heap::Take;
using live_heap::TakeOrThrow;

void* operator new(std::size_t bytes) { return TakeOrThrow(bytes, kPlain); }
void* operator new[](std::size_t bytes) { return TakeOrThrow(bytes, kPlain); }
void* operator new(std::size_t bytes, std::align_val_t a) { return TakeOrThrow(bytes, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t bytes, std::align_val_t a) { return TakeOrThrow(bytes, static_cast<std::size_t>(a)); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Take(bytes, kPlain); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Take(bytes, kPlain); }
void* operator new(std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(bytes, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Take(bytes, static_cast<std::size_t>(a));
}
// Every delete form ends in Give, which ignores any size or alignment passed.
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
