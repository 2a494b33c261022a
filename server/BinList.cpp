#include "BinList.h"

#include "ItemList.h"

#include <algorithm>
#include <new>
#include <utility>

namespace packrill {

BinList::Mark BinList::BeginPacking(std::int32_t items, std::int32_t new_bins) {
  Mark mark{Count(), Placements()};
  // Reserved once, so the packing never copies a grown array (no doubled peak).
  next_.reserve(next_.size() + static_cast<std::size_t>(items));
  heads_.reserve(heads_.size() + static_cast<std::size_t>(new_bins));
  tails_.reserve(tails_.size() + static_cast<std::size_t>(new_bins));
  packing_starts_.push_back(Placements());
  return mark;
}

void BinList::RollBack(const Mark& mark) {
  // The chains are linked only at the end, so the old bins are untouched.
  heads_.resize(static_cast<std::size_t>(mark.bins));
  tails_.resize(static_cast<std::size_t>(mark.bins));
  next_.resize(static_cast<std::size_t>(mark.placements));
  packing_starts_.pop_back();
}

void BinList::EndPacking() {
  if (packing_starts_.back() == 0) {
    LinkFromTheBack();
  } else {
    LinkFromTheFront();
  }
}

void BinList::LinkFromTheBack() {
  // Every bin is new: walking back, each placement goes in front of its bin's
  // chain, one scattered look a placement; the first seen is the tail.
  for (auto placement = Placements(); placement-- > 0;) {
    std::int32_t bin = next_[placement];
    std::int32_t& head = heads_[bin];
    if (head == kNone) tails_[bin] = placement;
    next_[placement] = head;
    head = placement;
  }
}

void BinList::LinkFromTheFront() {
  // In place: placement p holds its bin until it is reached, and is then
  // chained behind its bin's tail, which lies before it.
  for (auto placement = packing_starts_.back(); placement < Placements(); ++placement) {
    std::int32_t bin = std::exchange(next_[placement], kNone);
    if (heads_[bin] == kNone) {
      heads_[bin] = placement;
    } else {
      next_[tails_[bin]] = placement;
    }
    tails_[bin] = placement;
  }
}

std::int32_t BinList::Open() {
  if (heads_.size() == heads_.capacity()) throw std::bad_alloc();
  heads_.push_back(kNone);
  tails_.push_back(kNone);
  return Count() - 1;
}

std::int32_t BinList::ItemOf(std::int32_t placement) const {
  auto start = std::upper_bound(packing_starts_.begin(), packing_starts_.end(), placement);
  return placement - *std::prev(start);
}

std::vector<std::int64_t> BinList::Totals(const ItemList& items) const {
  std::vector<std::int64_t> totals(heads_.size(), 0);
  for (std::size_t bin = 0; bin < heads_.size(); ++bin) {
    for (std::int32_t p = heads_[bin]; p != kNone; p = next_[p]) totals[bin] += items.ValueOf(ItemOf(p));
  }
  return totals;
}

}  // namespace packrill
