// Many min-heaps of bin indexes, each a binary heap in an array of its own, so
// that a look at one stays within a few cache lines: Best Fit keeps the bins
// of each total (but the lowest, kept beside the total) in one. Heaps are
// named by small numbers that are reused; an emptied heap keeps a small array
// for its next use and gives a larger one back.
#pragma once

#include <cstdint>
#include <vector>

namespace packrill {

class BinHeapForest {
 public:
  // At worst a heap for every three bins (Best Fit keeps two bins of a total
  // without one), each with its array's header (twice, as the list of heaps
  // grows by doubling), a kept array and an allocation header; and the live
  // entries, at twice their count as arrays grow.
  static constexpr std::uint64_t kBytesPerBin = 56;

  // A new empty heap.
  std::int32_t Plant();
  // An empty heap given back for reuse.
  void Release(std::int32_t heap);

  bool Empty(std::int32_t heap) const { return heaps_[Slot(heap)].empty(); }
  void Push(std::int32_t heap, std::int32_t bin);
  // Removes the heap's lowest bin and answers it; the heap must not be empty.
  std::int32_t PopLowest(std::int32_t heap);

 private:
  static std::size_t Slot(std::int32_t heap) { return static_cast<std::size_t>(heap); }

  std::vector<std::vector<std::int32_t>> heaps_;
  std::vector<std::int32_t> unused_;
};

}  // namespace packrill
