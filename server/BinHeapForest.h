// Many min-heaps of bin indexes over one pair of arrays (pairing heaps linked
// through the bins themselves): Best Fit keeps the bins of each total in one,
// so the lowest index among equal totals is at hand, at two indexes a bin.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace packrill {

class BinHeapForest {
 public:
  static constexpr std::int32_t kNone = -1;
  static constexpr std::uint64_t kBytesPerBin = 2 * sizeof(std::int32_t);

  void Reserve(std::int32_t bins) { links_.reserve(static_cast<std::size_t>(bins)); }
  // Bins enter the forest in index order.
  void AddBin() { links_.push_back({kNone, kNone}); }

  // The heap `root` with `bin` added; answers the new root. A heap of one
  // may be left with stale links: `root_alone` says so and they are reset.
  std::int32_t Insert(std::int32_t root, std::int32_t bin, bool root_alone = false) {
    if (root_alone) links_[root] = {kNone, kNone};
    links_[bin] = {kNone, kNone};
    return Meld(root, bin);
  }

  // The heap `root` without its root; answers the new root (kNone when empty).
  std::int32_t Pop(std::int32_t root);

 private:
  std::int32_t Meld(std::int32_t a, std::int32_t b) {
    if (a == kNone) return b;
    if (b == kNone) return a;
    if (b < a) std::swap(a, b);
    links_[b].sibling = links_[a].child;
    links_[a].child = b;
    return a;
  }

  // A bin's first child and next sibling, side by side: one cache line a look.
  struct Links {
    std::int32_t child;
    std::int32_t sibling;
  };
  std::vector<Links> links_;
};

}  // namespace packrill
