// Large blocks on Windows: aligned to a cache line by the C runtime, which
// has no aligned_alloc. Large pages there need a privilege that programs
// seldom hold, so none are asked for.
#include "LargeBlock.h"

#include <malloc.h>

#include <new>

namespace packrill {

namespace {

constexpr std::size_t kCacheLine = 64;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (void* block = _aligned_malloc(bytes == 0 ? 1 : bytes, kCacheLine)) return block;
  throw std::bad_alloc();
}

void FreeLarge(void* block) noexcept { _aligned_free(block); }

}  // namespace packrill
