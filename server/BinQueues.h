// Many min-queues of bin indexes without an allocation each: Best Fit keeps
// in one the bins of a total that three or more share, but the lowest, kept
// beside the total. A queue is one cache line of a pool, which holds the
// queue's lowest bins in order; only a queue of more bins than a line holds
// keeps the rest in a queue of a BinHeapForest. So a total's next lowest
// bin, and the place of a bin that joins, are found in one line.
//
// Glossary
// - block: the 64-byte line of a queue: up to kBlockBins bins, ascending,
//   in the slots from `first` on, and the queue's overflow if any.
// - overflow: a queue of the forest with the queue's bins above its block's.
// - refill: a block that pops leave with fewer than kLeastBeside bins takes
//   the lowest bins of its overflow, as many as fit.
// - chunk: kChunkBlocks blocks allocated together; chunks never move, and an
//   unused block is chained to the next unused one through its overflow.
//
// Invariants (CheckInvariants checks them, with the forest's)
// 1. A queue in use has at least one bin in its block.
// 2. A block's bins are ascending from `first` and within its slots.
// 3. Every bin of an overflow is above every bin of its block; an overflow
//    is never empty, and its block holds at least kLeastBeside bins.
//
// Cost: a pop O(1), and a refill, O(kBlockBins log bins), at most once in
// kBlockBins - kLeastBeside pops; a push O(kBlockBins) in the line, or a
// push to the overflow, O(log bins) (O(1) mostly, bins joining in rising
// order); planting a queue O(1) but for its bins, releasing one O(1).
#pragma once

#include "BinHeapForest.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace packrill {

class BinQueues {
 public:
  static constexpr int kBlockBins = 14;
  static constexpr int kLeastBeside = kBlockBins / 2;
  // A block for every three bins at most (a total keeps its lowest bin and
  // one other without a queue), and the chunks' list; a forest queue for
  // every 2 + kLeastBeside bins at most (the total's lowest, the block's,
  // one in the overflow), and the bins in overflows once each.
  static constexpr std::uint64_t kBytesPerBin =
      64 / 3 + 1 + BinHeapForest::kBytesPerQueue / (2 + kLeastBeside) + 1 + BinHeapForest::kBytesPerQueuedBin;
  // The chunk being filled.
  static constexpr std::uint64_t kFixedBytes = 64 * 1024;

  // A new queue of these bins, in rising order; there must be at least one.
  std::int32_t Plant(std::span<const std::int32_t> bins);
  // A queue without bins given back for reuse.
  void Release(std::int32_t queue);

  bool Empty(std::int32_t queue) const { return At(queue).count == 0; }
  // Whether the queue holds one bin alone.
  bool Lone(std::int32_t queue) const {
    const Block& block = At(queue);
    return block.count == 1 && block.overflow == kNoOverflow;
  }
  // The queue's lowest bin; the queue must not be empty.
  std::int32_t Lowest(std::int32_t queue) const {
    const Block& block = At(queue);
    return block.bins[block.first];
  }
  void Push(std::int32_t queue, std::int32_t bin);
  // Removes the queue's lowest bin and answers it; the queue must not be empty.
  std::int32_t PopLowest(std::int32_t queue) {
    Block& block = At(queue);
    std::int32_t lowest = block.bins[block.first++];
    if (--block.count < kLeastBeside && block.overflow != kNoOverflow) Refill(block);
    return lowest;
  }
  // Starts the load of a queue's line, needed soon.
  void Expect(std::int32_t queue) const { __builtin_prefetch(&At(queue)); }
  // Aborts when an invariant does not hold for a queue in use or the forest.
  void CheckInvariants() const;

 private:
  static constexpr std::int32_t kNoOverflow = -1;
  static constexpr int kChunkShift = 10;
  static constexpr std::int32_t kChunkBlocks = 1 << kChunkShift;

  struct alignas(64) Block {
    std::int32_t overflow;  // a forest queue, kNoOverflow, or the next unused block
    std::uint8_t first;
    std::uint8_t count;
    bool in_use;
    std::int32_t bins[kBlockBins];
  };
  static_assert(sizeof(Block) == 64 && sizeof(Block) * kChunkBlocks == kFixedBytes);

  Block& At(std::int32_t queue) {
    return chunks_[static_cast<std::size_t>(queue >> kChunkShift)][queue & (kChunkBlocks - 1)];
  }
  const Block& At(std::int32_t queue) const {
    return chunks_[static_cast<std::size_t>(queue >> kChunkShift)][queue & (kChunkBlocks - 1)];
  }
  std::int32_t NewBlock();
  void Refill(Block& block);
  void Overflow(Block& block, std::int32_t bin);
  static void PutInOrder(Block& block, std::int32_t bin);

  std::vector<std::unique_ptr<Block[]>> chunks_;
  std::int32_t blocks_ = 0;  // blocks ever handed out
  std::int32_t unused_ = kNoOverflow;
  BinHeapForest overflows_;
};

}  // namespace packrill
