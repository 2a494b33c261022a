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
#include <stdexcept>
#include <string>
#include <vector>

namespace packrill_cli {

// Strategies failed while the others went on; each line names one.
class StrategyFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PackingRun {
 public:
  // Creates the packers of the choice (raises ComError when the registry or
  // a server fails) and gives them the bin size. From here on a strategy
  // that fails is dropped, and the run goes on with the others.
  PackingRun(StrategyChoice choice, std::int32_t binSize);

  // Hands one entry to every packer.
  void Add(const Entry& entry);
  std::int64_t ItemsAdded() const { return items_added_; }

  // Packs and keeps the best packer. Raises BadInput when there is nothing
  // to pack, or when of all three none leaves less than 100% empty, and
  // StrategyFailure when every strategy failed.
  void Pack(Progress& progress);

  // Walks the packing into the writer, then raises StrategyFailure when a
  // strategy failed on the way; ComError, named, when the walk fails or
  // does not hold what was added.
  void Write(ReportWriter& writer, Progress& progress);

 private:
  struct Packer {
    const char* name = "";
    OneDBin2Ptr packer;
  };
  template <class Part>
  void Try(const char* name, Part&& part);
  [[noreturn]] void ThrowFailures() const;

  std::vector<Packer> packers_;
  std::vector<std::string> failures_;
  bool choosing_;
  std::int32_t bin_size_;
  std::int64_t entries_added_ = 0;
  std::int64_t items_added_ = 0;
  std::int64_t value_sum_ = 0;
  Packer best_;
};

}  // namespace packrill_cli
