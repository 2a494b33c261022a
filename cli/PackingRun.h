// Packing the entries through the registry, as the window does: each
// strategy a packer created by its class identifier and driven through
// IOneDBin2 alone. With all three, the least waste wins, the earlier
// strategy on a tie.
#pragma once

#include "Entry.h"
#include "Options.h"
#include "Progress.h"
#include "ReportWriter.h"

#include <OneDBin2Ptr.h>

#include <cstdint>
#include <vector>

namespace packrill_cli {

class PackingRun {
 public:
  // Creates the packers of the choice (raises ComError when the registry or
  // a server fails) and gives them the bin size.
  PackingRun(StrategyChoice choice, std::int32_t binSize);

  // Hands one entry to every packer.
  void Add(const Entry& entry);
  std::int64_t ItemsAdded() const { return items_added_; }

  // Packs and keeps the best packer. Raises BadInput when there is nothing
  // to pack, or when of all three none leaves less than 100% empty.
  void Pack(Progress& progress);

  // Walks the packing into the writer.
  void Write(ReportWriter& writer, Progress& progress);

 private:
  std::vector<OneDBin2Ptr> packers_;
  bool choosing_;
  std::int32_t bin_size_;
  std::int64_t entries_added_ = 0;
  std::int64_t items_added_ = 0;
  OneDBin2Ptr best_;
};

}  // namespace packrill_cli
