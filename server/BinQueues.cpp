#include "BinQueues.h"

#include "Invariant.h"

#include <algorithm>

namespace packrill {

std::int32_t BinQueues::NewBlock() {
  if (unused_ != kNoOverflow) {
    std::int32_t queue = unused_;
    unused_ = At(queue).overflow;
    return queue;
  }
  if ((blocks_ & (kChunkBlocks - 1)) == 0) chunks_.push_back(std::make_unique_for_overwrite<Block[]>(kChunkBlocks));
  return blocks_++;
}

std::int32_t BinQueues::Plant(std::span<const std::int32_t> bins) {
  std::int32_t queue = NewBlock();
  Block& block = At(queue);
  const auto kept = std::min<std::size_t>(bins.size(), kBlockBins);
  std::copy_n(bins.begin(), kept, block.bins);
  block.first = 0;
  block.count = static_cast<std::uint8_t>(kept);
  block.in_use = true;
  block.overflow = kept < bins.size() ? overflows_.Plant(bins.subspan(kept)) : kNoOverflow;
  return queue;
}

void BinQueues::Release(std::int32_t queue) {
  Block& block = At(queue);
  block.in_use = false;
  block.overflow = unused_;
  unused_ = queue;
}

void BinQueues::Push(std::int32_t queue, std::int32_t bin) {
  Block& block = At(queue);
  const std::int32_t top = block.bins[block.first + block.count - 1];
  if (bin > top && (block.overflow != kNoOverflow || block.count == kBlockBins)) {
    Overflow(block, bin);
    return;
  }
  if (block.count == kBlockBins) {
    // The block keeps the lowest bins: its top makes way.
    Overflow(block, top);
    --block.count;
  }
  PutInOrder(block, bin);
}

void BinQueues::Overflow(Block& block, std::int32_t bin) {
  if (block.overflow == kNoOverflow) {
    block.overflow = overflows_.Plant({&bin, 1});
  } else {
    overflows_.Push(block.overflow, bin);
  }
}

void BinQueues::PutInOrder(Block& block, std::int32_t bin) {
  if (block.first + block.count == kBlockBins) {
    std::copy_n(block.bins + block.first, block.count, block.bins);
    block.first = 0;
  }
  // Bins mostly join above the others: the loop mostly ends at once.
  int place = block.first + block.count;
  for (; place > block.first && block.bins[place - 1] > bin; --place) block.bins[place] = block.bins[place - 1];
  block.bins[place] = bin;
  ++block.count;
}

void BinQueues::Refill(Block& block) {
  std::copy_n(block.bins + block.first, block.count, block.bins);
  block.first = 0;
  while (block.count < kBlockBins && !overflows_.Empty(block.overflow)) {
    block.bins[block.count++] = overflows_.PopLowest(block.overflow);
  }
  if (overflows_.Empty(block.overflow)) {
    overflows_.Release(block.overflow);
    block.overflow = kNoOverflow;
  }
}

void BinQueues::CheckInvariants() const {
  overflows_.CheckInvariants();
  for (std::int32_t queue = 0; queue < blocks_; ++queue) {
    const Block& block = At(queue);
    if (!block.in_use) continue;
    Invariant(block.count > 0, "a queue in use has a bin in its block");
    Invariant(block.first + block.count <= kBlockBins, "a block's bins are within its slots");
    const std::int32_t* bins = block.bins + block.first;
    Invariant(std::is_sorted(bins, bins + block.count) &&
                  std::adjacent_find(bins, bins + block.count) == bins + block.count,
              "a block's bins are ascending");
    if (block.overflow == kNoOverflow) continue;
    Invariant(!overflows_.Empty(block.overflow), "an overflow is never empty");
    Invariant(block.count >= kLeastBeside, "a block with an overflow holds enough bins");
    Invariant(overflows_.Lowest(block.overflow) > bins[block.count - 1], "an overflow's bins are above its block's");
  }
}

}  // namespace packrill
