// First Fit where the values only rise, none negative: a cursor over the
// bins instead of an index.
//
// Each value is at least the one before, so each limit is at most the one
// before; no value is negative, so totals only rise. Every bin before the
// one an item found was above its limit, stays above it, and so above every
// later limit: the next answer is that bin or one after.
//
// Glossary
// - limit: the largest total a value fits (FitRule::Limit).
// - cursor: the bin the last search ended at (the first bin before any),
//   or the count of bins when none fitted.
//
// Invariants (CheckInvariants checks them)
// 1. Every bin before the cursor has a total above the last limit.
// 2. The cursor is at most the count of bins.
//
// Cost: the cursor only moves on, so over the whole packing it passes each
// bin once; an item mostly costs one look at the bin it stands at, as Next
// Fit's does. A bin costs its 64-bit total.
#pragma once

#include "Invariant.h"
#include "LargeBlock.h"
#include "PackingPlan.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace packrill {

class RisingFirstFit {
 public:
  static constexpr std::uint64_t kBytesPerBin = sizeof(std::int64_t);
  static constexpr bool kLooksAhead = false;
  static std::uint64_t FixedBytes(const PackingPlan&) { return 0; }
  static bool Suits(const PackingPlan& plan) { return plan.spread.rising && plan.spread.negative_sum == 0; }

  explicit RisingFirstFit(const PackingPlan& plan)
      : fit_(plan.Fit()),
        totals_(static_cast<std::int64_t*>(
            AllocateLarge(sizeof(std::int64_t) * static_cast<std::size_t>(std::max(plan.MaxBins(), 1))))),
        count_(static_cast<std::int32_t>(plan.totals.size())) {
    std::copy(plan.totals.begin(), plan.totals.end(), totals_.get());
  }

  // The lowest bin the value fits, or -1: the cursor's, or the first after
  // it that fits.
  std::int32_t Choose(std::int32_t value) {
    limit_ = fit_.Limit(value);
    while (cursor_ < count_ && totals_[cursor_] > limit_) ++cursor_;
    return cursor_ < count_ ? cursor_ : -1;
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      totals_[count_++] = value;
    } else {
      totals_[bin] += value;
    }
  }

  // Aborts when an invariant does not hold.
  void CheckInvariants() const {
    Invariant(cursor_ <= count_, "the cursor is at most the count of bins");
    for (std::int32_t bin = 0; bin < cursor_; ++bin) {
      Invariant(totals_[bin] > limit_, "the bins before the cursor are above the last limit");
    }
  }

 private:
  FitRule fit_;
  std::unique_ptr<std::int64_t[], FreeLargeBlock> totals_;
  std::int32_t count_;
  std::int32_t cursor_ = 0;
  std::int64_t limit_ = std::numeric_limits<std::int64_t>::max();  // the last searched for
};

}  // namespace packrill
