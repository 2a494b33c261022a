// What a packing index is built from: the bin size, the bins already there
// (a second packing places the items again among them), and what the items'
// values span.
#pragma once

#include "ItemList.h"

#include <cstdint>
#include <vector>

namespace packrill {

struct PackingPlan {
  std::int32_t bin_size = 0;
  std::vector<std::int64_t> totals;  // of the bins already there, in order
  ValueSpread spread;
  std::int32_t items = 0;
  std::int32_t new_bins = 0;  // at most this many bins may open

  std::int32_t MaxBins() const { return static_cast<std::int32_t>(totals.size()) + new_bins; }
  // The fits rule: Total + Value <= BinSize, in 64 bits, as a bound on Total.
  std::int64_t Limit(std::int32_t value) const { return std::int64_t{bin_size} - value; }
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
