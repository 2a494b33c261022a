// What a packing index is built from: the bin size, the bins already there
// (a second packing places the items again among them), and what the items'
// values span.
#pragma once

#include "ItemList.h"

#include <cstdint>
#include <vector>

namespace packrill {

// The one reading of "the item fits" that every strategy and index applies:
// Total + Value <= BinSize, in 64 bits, mostly asked as a bound on the total.
class FitRule {
 public:
  explicit FitRule(std::int32_t bin_size) : size_(bin_size) {}
  // The largest total the value fits.
  std::int64_t Limit(std::int32_t value) const { return size_ - value; }
  bool Fits(std::int64_t total, std::int32_t value) const { return total <= Limit(value); }

 private:
  std::int64_t size_;
};

struct PackingPlan {
  std::int32_t bin_size = 0;
  std::vector<std::int64_t> totals;  // of the bins already there, in order
  ValueSpread spread;
  std::int32_t items = 0;
  std::int32_t new_bins = 0;  // at most this many bins may open

  std::int32_t MaxBins() const { return static_cast<std::int32_t>(totals.size()) + new_bins; }
  FitRule Fit() const { return FitRule(bin_size); }
};

// The span every total of a packing stays in: a bin starts at an old total or
// an item's value, rises only while it fits (so at most to the bin size), and
// falls at most by every negative value together.
struct TotalSpan {
  std::int64_t lo;
  std::int64_t hi;
  std::uint64_t Width() const { return static_cast<std::uint64_t>(hi - lo) + 1; }
};
TotalSpan SpanOf(const PackingPlan& plan);

}  // namespace packrill
