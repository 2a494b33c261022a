#include "FirstFitIndex.h"

namespace packrill {

namespace {

std::size_t WholeNodes(std::size_t entries) {
  return (entries + FirstFitIndex::kWidth - 1) / FirstFitIndex::kWidth * FirstFitIndex::kWidth;
}

}  // namespace

FirstFitIndex::FirstFitIndex(const PackingPlan& plan) : size_(plan.bin_size) {
  // Enough levels that the root is one node for every bin the packing may open.
  std::size_t entries = static_cast<std::size_t>(plan.MaxBins());
  do {
    levels_.emplace_back().reserve(WholeNodes(entries));
    entries = (entries + kWidth - 1) / kWidth;
  } while (entries > 1);
  levels_.back().assign(kWidth, kEmpty);
  for (std::int64_t total : plan.totals) Append(total);
}

void FirstFitIndex::Append(std::int64_t total) {
  auto index = static_cast<std::size_t>(count_++);
  for (auto& level : levels_) {
    if (index == level.size()) level.resize(level.size() + kWidth, kEmpty);
    level[index] = total < level[index] ? total : level[index];
    index >>= kShift;
  }
}

void FirstFitIndex::Change(std::int32_t bin, std::int64_t total) {
  auto index = static_cast<std::size_t>(bin);
  levels_[0][index] = total;
  for (std::size_t level = 1; level < levels_.size(); ++level) {
    std::size_t node = index >> kShift;
    std::int64_t least = MinOfNode(&levels_[level - 1][node * kWidth]);
    if (levels_[level][node] == least) return;
    levels_[level][node] = least;
    index = node;
  }
}

}  // namespace packrill
