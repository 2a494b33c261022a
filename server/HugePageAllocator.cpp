/*
 * Serves small blocks from malloc and large ones from aligned_alloc in whole huge pages; both go
 * back through std::free, so freeing needs no size.
 */
#include "HugePageAllocator.h"

#include <sys/mman.h>

#include <cstdlib>

namespace packrill {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t WholeHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kHugePage) {
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
  }
  const std::size_t whole = WholeHugePages(bytes);
  void* block = std::aligned_alloc(kHugePage, whole);
  if (block == nullptr) throw std::bad_alloc();
  // Only a hint: its result is ignored, since the block works with ordinary pages too.
  madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

void FreeLarge(void* block) noexcept { std::free(block); }

}  // namespace packrill
