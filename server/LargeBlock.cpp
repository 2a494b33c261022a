/*
 * Takes every block from aligned_alloc, in whole cache lines below 2 MiB and in whole huge pages
 * from there on, and returns both through std::free.
 */
#include "LargeBlock.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace packrill {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kCacheLine = 64;

std::size_t Whole(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kHugePage) {
    // The size is rounded to a multiple of the alignment: 0 and 1 become 64, 65 becomes 128.
    if (void* block = std::aligned_alloc(kCacheLine, Whole(bytes == 0 ? 1 : bytes, kCacheLine))) return block;
    throw std::bad_alloc();
  }
  const std::size_t whole = Whole(bytes, kHugePage);
  void* block = std::aligned_alloc(kHugePage, whole);
  if (block == nullptr) throw std::bad_alloc();
  madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

void FreeLarge(void* block) noexcept { std::free(block); }

}  // namespace packrill
