// The packing rules read straightforwardly: every bin looked at, in order,
// with 64-bit totals. What the engine's fast indexes must agree with.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

enum class Rule { NextFit, FirstFit, BestFit };

// The items (by their position in `values`) of each bin, in placement order.
using Bins = std::vector<std::vector<std::int32_t>>;

inline bool Fits(std::int64_t total, std::int32_t value, std::int32_t size) { return total + value <= size; }

inline int Choose(Rule rule, const std::vector<std::int64_t>& totals, int current, std::int32_t value,
                  std::int32_t size) {
  int chosen = -1;
  if (rule == Rule::NextFit) return current >= 0 && Fits(totals[current], value, size) ? current : -1;
  for (int bin = 0; bin < static_cast<int>(totals.size()); ++bin) {
    if (!Fits(totals[bin], value, size)) continue;
    if (rule == Rule::FirstFit) return bin;
    if (chosen < 0 || totals[bin] > totals[chosen]) chosen = bin;
  }
  return chosen;
}

// Packs the values into the bins already there (a packing after the first
// places every item again); Next Fit starts without a current bin.
inline void PackInto(Rule rule, std::int32_t size, const std::vector<std::int32_t>& values, Bins& bins,
                     std::vector<std::int64_t>& totals) {
  int current = -1;
  for (std::int32_t item = 0; item < static_cast<std::int32_t>(values.size()); ++item) {
    current = Choose(rule, totals, current, values[item], size);
    if (current < 0) {
      current = static_cast<int>(bins.size());
      bins.emplace_back();
      totals.push_back(0);
    }
    bins[current].push_back(item);
    totals[current] += values[item];
  }
}

inline Bins Pack(Rule rule, std::int32_t size, const std::vector<std::int32_t>& values) {
  Bins bins;
  std::vector<std::int64_t> totals;
  PackInto(rule, size, values, bins, totals);
  return bins;
}

// The bin of each item, for bins that hold each item once.
inline std::vector<std::int32_t> Assignment(const Bins& bins, std::size_t items) {
  std::vector<std::int32_t> bin_of(items, -1);
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    for (std::int32_t item : bins[bin]) bin_of[static_cast<std::size_t>(item)] = static_cast<std::int32_t>(bin);
  }
  return bin_of;
}

}  // namespace reference
