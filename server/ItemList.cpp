#include "ItemList.h"

#include "BinList.h"
#include "MemoryBudget.h"

#include <comfw/WideString.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace packrill {

namespace {

constexpr std::int64_t kMaxItems = std::numeric_limits<std::int32_t>::max();
// How far a lookup from a known position steps forward before it searches.
constexpr std::size_t kStepsBeforeSearch = 4;

}  // namespace

void ItemList::CheckRoomFor(std::int32_t quantity) {
  std::int64_t after = std::int64_t{Count()} + quantity;
  if (after > kMaxItems) {
    throw std::length_error("Too many items: a packer holds at most " + std::to_string(kMaxItems) +
                            ", " + std::to_string(Count()) + " are already added");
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
  AddRun(first + quantity, value);
  Spread(quantity, value);
  value_sum_ += std::int64_t{quantity} * value;
}

void ItemList::AddDescription(std::string description) {
  if (!descriptions_.empty() && descriptions_.back().narrow == description) return;
  std::u16string wide = comfw::Widen(description);
  descriptions_.push_back({std::move(description), std::move(wide)});
  try {
    description_starts_.push_back({Count(), static_cast<std::int32_t>(descriptions_.size() - 1)});
  } catch (...) {
    descriptions_.pop_back();
    throw;
  }
}

void ItemList::AddRun(std::int32_t end, std::int32_t value) {
  if (!runs_.empty() && runs_.back().value == value) {
    runs_.back().end = end;
  } else {
    runs_.push_back({end, value});
  }
}

void ItemList::Spread(std::int32_t quantity, std::int32_t value) {
  bool first = Count() == quantity;
  spread_.min = first ? value : std::min(spread_.min, value);
  spread_.max = first ? value : std::max(spread_.max, value);
  if (value < 0) spread_.negative_sum += std::int64_t{quantity} * value;
}

std::size_t ItemList::RunOf(std::int32_t item, std::size_t from) const {
  auto run = std::upper_bound(runs_.begin() + static_cast<std::ptrdiff_t>(from), runs_.end(), item,
                              [](std::int32_t i, const Run& r) { return i < r.end; });
  return static_cast<std::size_t>(run - runs_.begin());
}

std::size_t ItemList::DescriptionIndexOf(std::int32_t item, std::size_t from) const {
  auto start = std::upper_bound(
      description_starts_.begin() + static_cast<std::ptrdiff_t>(from), description_starts_.end(), item,
      [](std::int32_t i, const DescriptionStart& s) { return i < s.first_item; });
  return static_cast<std::size_t>(start - description_starts_.begin()) - 1;
}

// A few steps forward from the run before; a search when the item lies behind
// it or far ahead.
std::size_t ItemList::RunFrom(std::size_t run, std::int32_t item) const {
  if (run >= runs_.size() || item < RunStart(run)) return RunOf(item);
  for (std::size_t stop = std::min(run + kStepsBeforeSearch, runs_.size()); run < stop; ++run)
    if (item < runs_[run].end) return run;
  return RunOf(item, run);
}

std::size_t ItemList::DescriptionFrom(std::size_t start, std::int32_t item) const {
  const std::size_t count = description_starts_.size();
  if (start >= count || item < description_starts_[start].first_item) return DescriptionIndexOf(item);
  for (std::size_t stop = std::min(start + kStepsBeforeSearch, count - 1); start < stop; ++start)
    if (item < description_starts_[start + 1].first_item) return start;
  return DescriptionIndexOf(item, start);
}

std::int32_t ItemList::ValueOf(std::int32_t item) const { return runs_[RunOf(item)].value; }

const ItemList::Description& ItemList::DescriptionAt(std::int32_t item) const {
  return descriptions_[static_cast<std::size_t>(description_starts_[DescriptionIndexOf(item)].description)];
}

std::string_view ItemList::DescriptionOf(std::int32_t item) const { return DescriptionAt(item).narrow; }

void ItemList::MoveTo(std::int32_t item, Position& position) const {
  position.run_ = RunFrom(position.run_, item);
  position.run_start_ = RunStart(position.run_);
  position.run_end_ = runs_[position.run_].end;
  position.value_ = runs_[position.run_].value;
  const std::size_t start = position.description_ = DescriptionFrom(position.description_, item);
  position.description_start_ = description_starts_[start].first_item;
  position.description_end_ =
      start + 1 < description_starts_.size() ? description_starts_[start + 1].first_item : Count();
  position.text_ = static_cast<std::size_t>(description_starts_[start].description);
}

}  // namespace packrill
