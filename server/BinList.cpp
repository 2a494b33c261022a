#include "BinList.h"

#include "ItemList.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <utility>

namespace packrill {

namespace {

constexpr std::int32_t kMaxPlacements = std::numeric_limits<std::int32_t>::max();
std::atomic<std::int32_t> max_placements{kMaxPlacements};

}  // namespace

std::int32_t MaxPlacements() { return max_placements.load(); }

void OverrideMaxPlacements(std::optional<std::int32_t> placements) {
  max_placements = placements.value_or(kMaxPlacements);
}

BinList::Mark BinList::BeginPacking(std::int32_t items, std::int32_t new_bins) {
  Mark mark{Count(), Placements()};
  try {
    // Reserved once, so the packing never copies a grown array (no doubled peak).
    next_.reserve(next_.size() + static_cast<std::size_t>(items));
    ends_.reserve(ends_.size() + static_cast<std::size_t>(new_bins));
    packing_starts_.push_back(Placements());
  } catch (...) {
    GiveBackRoom();
    throw;
  }
  bin_limit_ = Count() + new_bins;
  return mark;
}

void BinList::RollBack(const Mark& mark) noexcept {
  // The chains are linked only at the end, so the old bins are untouched.
  ends_.resize(static_cast<std::size_t>(mark.bins));
  next_.resize(static_cast<std::size_t>(mark.placements));
  packing_starts_.pop_back();
  GiveBackRoom();
}

void BinList::GiveBackRoom() noexcept {
  // A failed packing's arrays are its peak: keep none of it for the packer's
  // life. Shrinking copies what stays, and keeps the larger block if memory
  // will not do for the copy.
  ends_.shrink_to_fit();
  next_.shrink_to_fit();
  bin_limit_ = Count();
}

void BinList::EndPacking() {
  if (packing_starts_.back() == 0) {
    LinkFromTheBack();
  } else {
    LinkFromTheFront();
  }
  bin_limit_ = Count();
}

void BinList::LinkFromTheBack() {
  // Every bin is new: walking back, each placement goes in front of its bin's
  // chain, one scattered look a placement; the first seen is the tail.
  // The bins further back are loaded ahead, far enough for a trip to memory:
  // where the packing went back to old bins (First Fit's, Best Fit's small
  // items), a bin is mostly not in cache, and a placement takes a few
  // nanoseconds.
  constexpr std::int32_t kAhead = 192;
  for (auto placement = Placements(); placement-- > 0;) {
    if (placement >= kAhead) __builtin_prefetch(&ends_[next_[placement - kAhead]], 1);
    std::int32_t bin = next_[placement];
    Ends& ends = ends_[bin];
    // The tail starts as kNone, below every placement: the largest is the
    // first seen, and taking it costs no branch that mispredicts.
    ends.tail = std::max(ends.tail, placement);
    next_[placement] = ends.head;
    ends.head = placement;
  }
}

void BinList::LinkFromTheFront() {
  // In place: placement p holds its bin until it is reached, and is then
  // chained behind its bin's tail, which lies before it.
  for (auto placement = packing_starts_.back(); placement < Placements(); ++placement) {
    std::int32_t bin = std::exchange(next_[placement], kNone);
    Ends& ends = ends_[bin];
    if (ends.head == kNone) {
      ends.head = placement;
    } else {
      next_[ends.tail] = placement;
    }
    ends.tail = placement;
  }
}

std::int32_t BinList::Open() {
  if (Count() >= bin_limit_) throw std::bad_alloc();
  ends_.push_back({kNone, kNone});
  return Count() - 1;
}

std::int32_t BinList::ItemOfRepacked(std::int32_t placement) const {
  auto start = std::upper_bound(packing_starts_.begin(), packing_starts_.end(), placement);
  return placement - *std::prev(start);
}

std::vector<std::int64_t> BinList::Totals(const ItemList& items) const {
  std::vector<std::int64_t> totals(ends_.size(), 0);
  for (std::size_t bin = 0; bin < ends_.size(); ++bin) {
    for (std::int32_t p = ends_[bin].head; p != kNone; p = next_[p]) totals[bin] += items.ValueOf(ItemOf(p));
  }
  return totals;
}

}  // namespace packrill
