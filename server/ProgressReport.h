// The packer's side of IPackingProgress: tells the caller's sink of every
// kInterval-th placement of a packing and of its last, and ends the packing
// when the sink answers a failure. The packing names the first report's
// count, kInterval, and each report answers the next.
#pragma once

#include "BinIntf.h"

#include <cstdint>

namespace packrill {

class ProgressReport {
 public:
  static constexpr std::int32_t kInterval = 1 << 16;

  // Reports to none when sink is nullptr; the sink is borrowed, not counted.
  ProgressReport(IPackingProgress* sink, std::int32_t total) : sink_(sink), total_(total) {}

  // After the placement that the last report named as the next one; answers
  // the next. Placing in pieces between reports keeps the check off the
  // placement of each item.
  std::int64_t Placed(std::int32_t placed) const {
    Tell(placed);
    return std::int64_t{placed} + kInterval;
  }
  // After the last placement, unless Placed has told of it already.
  void Finished() const {
    if (total_ % kInterval != 0) Tell(total_);
  }

 private:
  // Raises ComError with the sink's failure status.
  void Tell(std::int32_t placed) const;

  IPackingProgress* sink_;
  std::int32_t total_;
};

}  // namespace packrill
