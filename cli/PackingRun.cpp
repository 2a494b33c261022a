#include "PackingRun.h"

#include <BinIntf.h>
#include <comfw/CreateComObject.h>
#include <comfw/WideString.h>

#include <algorithm>
#include <array>

namespace packrill_cli {
namespace {

// In the window's order, which decides ties.
constexpr std::array kAllStrategies = {&Class_NextFit, &Class_FirstFit, &Class_BestFit};

std::vector<const comrt::Guid*> Classes(StrategyChoice choice) {
  switch (choice) {
    case StrategyChoice::NextFit: return {&Class_NextFit};
    case StrategyChoice::FirstFit: return {&Class_FirstFit};
    case StrategyChoice::BestFit: return {&Class_BestFit};
    case StrategyChoice::All: break;
  }
  return {kAllStrategies.begin(), kAllStrategies.end()};
}

constexpr double kAllWasted = 100.0;

}  // namespace

PackingRun::PackingRun(StrategyChoice choice, std::int32_t binSize)
    : choosing_(choice == StrategyChoice::All), bin_size_(binSize) {
  for (const comrt::Guid* clsid : Classes(choice)) {
    OneDBin2Ptr packer = OneDBin2Ptr::Cast(comfw::CreateComObject(*clsid));
    packer.SetBinSize(binSize);
    packers_.push_back(std::move(packer));
  }
}

void PackingRun::Add(const Entry& entry) {
  const comfw::WideString description(entry.description);
  for (OneDBin2Ptr& packer : packers_) packer.AddItems(entry.quantity, description, entry.value);
  ++entries_added_;
  items_added_ += std::max(entry.quantity, 0);
}

void PackingRun::Pack(Progress& progress) {
  if (entries_added_ == 0) throw BadInput("empty input: no entries to pack");
  if (items_added_ == 0) throw BadInput("nothing to pack: no entry has a quantity of 1 or more");
  double bestWaste = kAllWasted;
  for (OneDBin2Ptr& packer : packers_) {
    progress.Stage("packing with " + packer.AlgorithmName().ToNarrow());
    packer.Optimize();
    const double waste = packer.PercentWaste();
    // The window's rule: the first below 100% is the candidate, a later one
    // replaces it only with strictly less waste.
    if (!choosing_ || waste < bestWaste) {
      bestWaste = waste;
      best_ = std::move(packer);
    }
    packer.Reset();  // a packer that lost goes now, not at the end
  }
  packers_.clear();
  if (!best_) throw BadInput("no strategy left less than 100% of the bins empty; nothing to show");
}

void PackingRun::Write(ReportWriter& writer, Progress& progress) {
  const std::int32_t binCount = best_.BinCount();
  writer.Begin({best_.AlgorithmName().ToNarrow(), best_.PercentWaste(), binCount, bin_size_});
  comfw::WideString description;
  std::int32_t value = 0;
  for (std::int32_t number = 1; best_.NextBin(); ++number) {
    writer.BeginBin(number);
    std::int64_t total = 0;
    while (best_.NextItem(description, value)) {
      writer.Item(description.ToNarrow(), value);
      total += value;
    }
    writer.EndBin(total);
    progress.Step("writing bins", number, binCount);
  }
  writer.End();
}

}  // namespace packrill_cli
