// Blocks for the large arrays that packing reads at random: aligned to a
// cache line, and from 2 MiB on asked to be backed by huge pages, so that a
// look costs no TLB miss and the first touch of 2 MiB one page fault instead
// of 512.
#pragma once

#include <cstddef>

namespace packrill {

// std::bad_alloc when memory runs out.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block) noexcept;

// The deleter of a block that AllocateLarge gave.
struct FreeLargeBlock {
  void operator()(void* block) const noexcept { FreeLarge(block); }
};

}  // namespace packrill
