// The packer's side of IPackingProgress: tells the caller's sink of every
// kInterval-th placement of a packing and of its last, and ends the packing
// when the sink answers a failure.
#pragma once

#include "BinIntf.h"

#include <cstdint>

namespace packrill {

class ProgressReport {
 public:
  // A power of two: the check after each placement is one test of its bits.
  static constexpr std::int32_t kInterval = 1 << 16;

  // Reports to none when sink is nullptr; the sink is borrowed, not counted.
  ProgressReport(IPackingProgress* sink, std::int32_t total) : sink_(sink), total_(total) {}

  // After each placement, with the number placed so far.
  void Placed(std::int32_t placed) const {
    if ((placed & (kInterval - 1)) == 0) Tell(placed);
  }
  // After the last placement, unless Placed has told of it already.
  void Finished() const {
    if ((total_ & (kInterval - 1)) != 0) Tell(total_);
  }

 private:
  // Raises ComError with the sink's failure status.
  void Tell(std::int32_t placed) const;

  IPackingProgress* sink_;
  std::int32_t total_;
};

}  // namespace packrill
