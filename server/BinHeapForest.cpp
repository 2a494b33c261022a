#include "BinHeapForest.h"

#include <algorithm>
#include <functional>

namespace packrill {

namespace {

// An emptied heap keeps an array up to this many entries: small buckets come
// and go all the time, and a kept array spares their allocations.
constexpr std::size_t kKeptCapacity = 16;

}  // namespace

std::int32_t BinHeapForest::Plant() {
  if (!unused_.empty()) {
    std::int32_t heap = unused_.back();
    unused_.pop_back();
    return heap;
  }
  heaps_.emplace_back().reserve(kKeptCapacity);
  return static_cast<std::int32_t>(heaps_.size() - 1);
}

void BinHeapForest::Release(std::int32_t heap) {
  std::vector<std::int32_t>& bins = heaps_[Slot(heap)];
  if (bins.capacity() > kKeptCapacity) std::vector<std::int32_t>().swap(bins);
  bins.clear();
  unused_.push_back(heap);
}

void BinHeapForest::Push(std::int32_t heap, std::int32_t bin) {
  std::vector<std::int32_t>& bins = heaps_[Slot(heap)];
  bins.push_back(bin);
  std::push_heap(bins.begin(), bins.end(), std::greater<>());
}

std::int32_t BinHeapForest::PopLowest(std::int32_t heap) {
  std::vector<std::int32_t>& bins = heaps_[Slot(heap)];
  std::pop_heap(bins.begin(), bins.end(), std::greater<>());
  std::int32_t lowest = bins.back();
  bins.pop_back();
  return lowest;
}

}  // namespace packrill
