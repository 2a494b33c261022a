#include "FirstFitIndex.h"

#include <algorithm>
#include <utility>

namespace packrill {

namespace {

// Enough bands that neighbouring limits mostly share one, few enough to stay in cache.
constexpr std::uint64_t kBands = 1024;

template <int kWidth>
std::size_t WholeNodes(std::size_t entries) {
  return (entries + kWidth - 1) / kWidth * kWidth;
}

}  // namespace

template <class Key>
FirstFitIndex<Key>::FirstFitIndex(const PackingPlan& plan) : size_(plan.bin_size), span_(SpanOf(plan)) {
  // Enough levels that the root is one node for every bin the packing may open.
  auto entries = static_cast<std::size_t>(plan.MaxBins());
  do {
    levels_.emplace_back().reserve(WholeNodes<kWidth>(entries));
    entries = (entries + kWidth - 1) / kWidth;
  } while (entries > 1);
  levels_.back().assign(kWidth, kEmpty);
  for (std::int64_t total : plan.totals) Append(total);
  if (plan.spread.negative_sum == 0) {
    while ((span_.Width() >> band_shift_) >= kBands) ++band_shift_;
    fingers_.assign((span_.Width() >> band_shift_) + 1, 0);
  }
}

template <class Key>
void FirstFitIndex<Key>::Append(std::int64_t total) {
  auto key = static_cast<Key>(total);
  least_ = std::min(least_, key);
  auto index = static_cast<std::size_t>(count_++);
  for (auto& level : levels_) {
    if (index == level.size()) level.resize(level.size() + kWidth, kEmpty);
    // An entry at most the key has its ancestors at most it too.
    if (level[index] <= key) return;
    level[index] = key;
    index >>= kShift;
  }
}

template <class Key>
void FirstFitIndex<Key>::Change(std::int32_t bin, std::int64_t total) {
  auto index = static_cast<std::size_t>(bin);
  auto key = static_cast<Key>(total);
  Key old = levels_[0][index];
  // Up while the least of the node changes.
  std::size_t level = 0;
  for (; level + 1 < levels_.size(); ++level) {
    std::size_t node = index >> kShift;
    Key* keys = &levels_[level][node * kWidth];
    auto slot = static_cast<int>(index & (kWidth - 1));
    Key parent = levels_[level + 1][node];
    Key least = key;
    if (key <= old) {
      if (key >= parent) break;  // fell, but not below the least
    } else {
      // Rose: only the node's least matters, and only if no other holds it.
      if (old != parent) break;
      least = LeastOnceWritten(keys, slot, key);
      if (least == old) break;
    }
    levels_[level][index] = key;
    old = parent;
    key = least;
    index = node;
  }
  levels_[level][index] = key;
  if (level + 1 == levels_.size()) least_ = LeastOf(levels_[level].data());
}

template class FirstFitIndex<std::int16_t>;
template class FirstFitIndex<std::int32_t>;
template class FirstFitIndex<std::int64_t>;

}  // namespace packrill
