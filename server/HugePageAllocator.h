// An allocator for the large arrays that packing reads at random: from 2 MiB
// on, they are asked to be backed by huge pages, so that a look costs no TLB miss
// and the first touch of 2 MiB one page fault instead of 512.
#pragma once

#include <cstddef>
#include <new>

namespace packrill {

void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block) noexcept;

template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t) noexcept { FreeLarge(block); }

  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

}  // namespace packrill
