/*
 * Appends items as runs and keeps the run ends and description starts sorted, so that a lookup can
 * use binary search. Add checks the room first, then records the description before the run:
 * AddDescription takes the old Count() as its first item, and AddRun then raises it. Lookups
 * through a Position try the stretch before the current one, then a few steps forward, and search
 * last.
 */
#include "ItemList.h"

#include "BinList.h"
#include "MemoryBudget.h"

#include <comfw/WideString.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace packrill {

namespace {

constexpr std::int64_t kMaxItems = std::numeric_limits<std::int32_t>::max();
// How far a lookup from a known position steps forward before it searches.
constexpr std::size_t kStepsBeforeSearch = 8;

}  // namespace

void ItemList::CheckRoomFor(std::int32_t quantity) {
  // Added in 64 bits, so the sum cannot overflow before it is compared with the 32-bit maximum.
  std::int64_t after = std::int64_t{Count()} + quantity;
  if (after > kMaxItems) {
    throw std::length_error("Too many items: a packer holds at most " + std::to_string(kMaxItems) + ", " +
                            std::to_string(Count()) + " are already added");
  }
  if (after <= affordable_count_) return;
  // Every item costs its placement once packed; refuse what could never be packed.
  std::uint64_t affordable = AffordableBytes() / BinList::kBytesPerPlacement;
  if (static_cast<std::uint64_t>(after) > affordable) {
    throw std::runtime_error("Not enough memory for " + std::to_string(quantity) + " more items");
  }
  // Asking the system costs a file read: ask again once the count has doubled.
  affordable_count_ = static_cast<std::int32_t>(
      std::min<std::uint64_t>(affordable, static_cast<std::uint64_t>(std::min(2 * after, kMaxItems))));
}

void ItemList::Add(std::int32_t quantity, std::string description, std::int32_t value) {
  if (quantity <= 0) return;
  CheckRoomFor(quantity);
  std::int32_t first = Count();
  AddDescription(std::move(description));
  // Read before AddRun: afterwards the last run has this very value and the test would always
  // hold.
  const bool rises = runs_.empty() || runs_.back().value <= value;
  AddRun(first + quantity, value);
  Spread(quantity, value, rises);
  value_sum_ += std::int64_t{quantity} * value;
}

void ItemList::AddDescription(std::string description) {
  // Only the last description is compared, so A, B, A makes three entries.
  if (!descriptions_.empty() && descriptions_.back().narrow == description) return;
  std::u16string wide = comfw::Widen(description);
  descriptions_.push_back({std::move(description), std::move(wide)});
  try {
    description_starts_.push_back({Count(), static_cast<std::int32_t>(descriptions_.size() - 1)});
  } catch (...) {
    // Without this, a failed push would leave a description that no start refers to, and the next
    // equal one would return early above without a start of its own.
    descriptions_.pop_back();
    throw;
  }
}

void ItemList::AddRun(std::int32_t end, std::int32_t value) {
  if (!runs_.empty() && runs_.back().value == value) {
    // Three items of value 5 followed by two more of value 5 stay one run, its end moved from 3 to
    // 5.
    runs_.back().end = end;
  } else {
    runs_.push_back({end, value});
  }
}

void ItemList::Spread(std::int32_t quantity, std::int32_t value, bool rises) {
  // The run is already added here, so a count equal to the quantity means the list was empty
  // before.
  bool first = Count() == quantity;
  spread_.rising = first || (spread_.rising && rises);
  spread_.min = first ? value : std::min(spread_.min, value);
  spread_.max = first ? value : std::max(spread_.max, value);
  if (value < 0) spread_.negative_sum += std::int64_t{quantity} * value;
}

std::size_t ItemList::RunOf(std::int32_t item, std::size_t from) const {
  // Ends are exclusive: with ends 3 and 5, item 2 is in run 0 and item 3 in run 1.
  auto run = std::upper_bound(runs_.begin() + static_cast<std::ptrdiff_t>(from), runs_.end(), item,
                              [](std::int32_t i, const Run& r) { return i < r.end; });
  return static_cast<std::size_t>(run - runs_.begin());
}

std::size_t ItemList::DescriptionIndexOf(std::int32_t item, std::size_t from) const {
  auto start =
      std::upper_bound(description_starts_.begin() + static_cast<std::ptrdiff_t>(from), description_starts_.end(), item,
                       [](std::int32_t i, const DescriptionStart& s) { return i < s.first_item; });
  // The search finds the first start beyond the item, and the description before it holds the
  // item: with starts 0 and 3, item 2 finds index 1 and gives 0.
  return static_cast<std::size_t>(start - description_starts_.begin()) - 1;
}

// A few steps forward from where the position stands; a search when the item
// lies behind it or far ahead. An item is below Count(), so no step passes the
// last run or description.
void ItemList::MoveRunTo(std::int32_t item, Position::Stretch& stretch) const {
  std::size_t run = stretch.run_;
  std::int32_t start = stretch.run_start_;
  if (item < start) {
    run = RunOf(item);
    start = RunStart(run);
  } else {
    auto at = runs_.begin() + static_cast<std::ptrdiff_t>(run);
    // The start follows along as the end of each run passed, since runs store only their ends.
    for (std::size_t steps = 0; item >= at->end && steps < kStepsBeforeSearch; ++steps, ++at, ++run) start = at->end;
    if (item >= at->end) {
      run = RunOf(item, run);
      start = RunStart(run);
    }
  }
  stretch.run_ = run;
  stretch.run_start_ = start;
  stretch.run_end_ = runs_[run].end;
  stretch.value_ = runs_[run].value;
}

void ItemList::MoveDescriptionTo(std::int32_t item, Position::Stretch& stretch) const {
  const std::size_t count = description_starts_.size();
  const auto below_next = [&](std::size_t start) {
    return start + 1 == count || item < description_starts_[start + 1].first_item;
  };
  std::size_t start = stretch.description_;
  if (item < stretch.description_start_) {
    start = DescriptionIndexOf(item);
  } else {
    for (std::size_t steps = 0; !below_next(start) && steps < kStepsBeforeSearch; ++steps) ++start;
    // The next start is known to be at or before the item, so the search may begin there.
    if (!below_next(start)) start = DescriptionIndexOf(item, start + 1);
  }
  stretch.description_ = start;
  stretch.description_start_ = description_starts_[start].first_item;
  // The last description ends at the present Count(); items added later lie outside this stretch
  // until a new lookup.
  stretch.description_end_ = start + 1 < count ? description_starts_[start + 1].first_item : Count();
  stretch.text_ = static_cast<std::size_t>(description_starts_[start].description);
}

std::int32_t ItemList::ValueOf(std::int32_t item) const { return runs_[RunOf(item)].value; }

const ItemList::Description& ItemList::DescriptionAt(std::int32_t item) const {
  return descriptions_[static_cast<std::size_t>(description_starts_[DescriptionIndexOf(item)].description)];
}

std::string_view ItemList::DescriptionOf(std::int32_t item) const { return DescriptionAt(item).narrow; }

void ItemList::MoveTo(std::int32_t item, Position& position) const {
  if (position.before_.Holds(item)) {
    // Swapping keeps both stretches, so a walk that alternates between two of them never searches.
    std::swap(position.now_, position.before_);
    return;
  }
  Position::Stretch& stretch = position.now_;
  // Saved before the moves below, which change the current stretch in place.
  position.before_ = stretch;
  if (item < stretch.run_start_ || item >= stretch.run_end_) MoveRunTo(item, stretch);
  if (item < stretch.description_start_ || item >= stretch.description_end_) MoveDescriptionTo(item, stretch);
}

}  // namespace packrill
