// A client's checks on a strategy that may be anyone's: its failures named
// after it, and its walk held to what was added to it.
#pragma once

#include "OneDBin2Ptr.h"

#include <comfw/ComError.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The name a strategy's failures are told by, whoever serves its class.
inline const char* StrategyName(const comrt::Guid& clsid) {
  if (clsid == Class_NextFit) return "Next Fit";
  if (clsid == Class_FirstFit) return "First Fit";
  if (clsid == Class_BestFit) return "Best Fit";
  return "The strategy";
}

// Runs part of a run with one strategy's packer: a failure of the packer
// raises a ComError whose message begins with the strategy's name.
template <class Part>
decltype(auto) AsStrategy(std::string_view strategy, Part&& part) {
  try {
    return std::forward<Part>(part)();
  } catch (const comfw::ComError& error) {
    throw comfw::ComError(error.Status(), std::string(strategy) + ": " + error.what());
  }
}

// Follows a walk of a packer's bins: told of each bin and item as they come,
// it raises a ComError as soon as the walk goes past the items added (a bin
// holds at least one), and at its end when the bins differ from the count
// the packer answered or the items (and their values' sum, when known) from
// what was added.
class WalkBound {
 public:
  WalkBound(std::int64_t items_added, std::int32_t bin_count, std::optional<std::int64_t> value_sum = std::nullopt)
      : items_added_(items_added), bin_count_(bin_count), value_sum_(value_sum) {}

  void Bin() {
    if (++bins_ > items_added_)
      Fail("its walk has more bins than the " + std::to_string(items_added_) + " items added");
  }
  void Item(std::int32_t value) {
    if (++items_ > items_added_) Fail("its walk has more items than the " + std::to_string(items_added_) + " added");
    walked_sum_ += value;
  }
  void End() const {
    if (items_ != items_added_) {
      Fail("its walk has " + std::to_string(items_) + " of the " + std::to_string(items_added_) + " items added");
    }
    if (bins_ != bin_count_) {
      Fail("it counts " + std::to_string(bin_count_) + " bins but its walk has " + std::to_string(bins_));
    }
    if (value_sum_ && walked_sum_ != *value_sum_) {
      Fail("its items' values add up to " + std::to_string(walked_sum_) + ", not the " + std::to_string(*value_sum_) +
           " added");
    }
  }

 private:
  [[noreturn]] static void Fail(const std::string& why) { throw comfw::ComError(OneDBin2Ptr::kMisbehaved, why); }

  std::int64_t items_added_;
  std::int32_t bin_count_;
  std::optional<std::int64_t> value_sum_;
  std::int64_t bins_ = 0;
  std::int64_t items_ = 0;
  std::int64_t walked_sum_ = 0;
};
