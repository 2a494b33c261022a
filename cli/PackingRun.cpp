/*
 * Feeds the same entries to one or several strategy objects and writes out the packing of the one
 * chosen. The calls go in order: the constructor makes the packers, Add hands over each entry,
 * Pack runs them and moves the winner into best_, and Write walks its bins. Try turns a strategy's
 * ComError into a line in failures_, which Pack raises if there is no winner and Write raises
 * after its walk.
 */
#include "PackingRun.h"

#include <BinIntf.h>
#include <PrintableText.h>
#include <StrategyCheck.h>
#include <comfw/CreateComObject.h>
#include <comfw/WideString.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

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

// Where the search for the least waste starts: as the comparison is strict, a packing that wastes
// all of its bins is never chosen from among several.
constexpr double kAllWasted = 100.0;

}  // namespace

// A class that cannot be made ends the run with the runtime's message, which names it.
PackingRun::PackingRun(StrategyChoice choice, std::int32_t binSize)
    : choosing_(choice == StrategyChoice::All), bin_size_(binSize) {
  for (const comrt::Guid* clsid : Classes(choice)) {
    const comfw::ComPtr<comrt::IUnknown> made = comfw::CreateComObject(*clsid);
    const char* name = StrategyName(*clsid);
    Try(name, [&] {
      OneDBin2Ptr packer = OneDBin2Ptr::Cast(made);
      packer.SetBinSize(binSize);
      // Added last, so a strategy that fails in the cast or in SetBinSize never joins the list.
      packers_.push_back({name, std::move(packer)});
    });
  }
}

void PackingRun::Add(const Entry& entry) {
  constexpr std::int64_t kMostItems = std::numeric_limits<std::int32_t>::max();  // counts cross as 32 bits
  // A negative quantity counts as no items. The limit is tested before any packer gets the entry,
  // so a refused one changes neither the packers nor the tallies.
  const std::int64_t items = items_added_ + std::max(entry.quantity, 0);
  if (items > kMostItems) {
    throw BadInput("entry " + std::to_string(entries_added_ + 1) + ": the entries add up to " + std::to_string(items) +
                   " items, more than the " + std::to_string(kMostItems) + " a packer holds");
  }
  const comfw::WideString description(entry.description);
  for (Packer& packer : packers_) {
    Try(packer.name, [&] { packer.packer.AddItems(entry.quantity, description, entry.value); });
  }
  // Try empties a failed packer but leaves its place in the list, as erasing it there would upset
  // the loop above; the places are cleared once that loop is over.
  std::erase_if(packers_, [](const Packer& packer) { return !packer.packer; });
  ++entries_added_;
  items_added_ += std::max(entry.quantity, 0);
  // Widened before multiplying: 100000 items of value 50000 make 5000000000, more than 32 bits
  // hold.
  value_sum_ += std::int64_t{std::max(entry.quantity, 0)} * entry.value;
}

// A strategy that fails is noted and dropped; the others go on.
template <class Part>
void PackingRun::Try(const char* name, Part&& part) {
  try {
    AsStrategy(name, std::forward<Part>(part));
  } catch (const comfw::ComError& error) {
    // Just ComError is caught, so other exceptions pass through and end the run.
    failures_.push_back(PrintableText(error.what()));  // the words are the strategy's own
    for (Packer& packer : packers_) {
      if (packer.name == name) packer.packer.Reset();
    }
  }
}

void PackingRun::ThrowFailures() const {
  std::string message;
  for (const std::string& failure : failures_) message += (message.empty() ? "" : "\npackrill: ") + failure;
  throw StrategyFailure(message);
}

void PackingRun::Pack(Progress& progress) {
  if (entries_added_ == 0) throw BadInput("empty input: no entries to pack");
  if (items_added_ == 0) throw BadInput("nothing to pack: no entry has a quantity of 1 or more");
  // With wastes of 12.5, 10 and 10 the second strategy wins, as the third only equals it.
  double bestWaste = kAllWasted;
  for (Packer& packer : packers_) {
    Try(packer.name, [&] {
      progress.Stage("packing with " + packer.packer.AlgorithmName().ToNarrow());
      packer.packer.Optimize();
      const double waste = packer.packer.PercentWaste();
      // The window's rule: the first below 100% is the candidate, a later one
      // replaces it only with strictly less waste.
      if (!choosing_ || waste < bestWaste) {
        bestWaste = waste;
        // The winner is moved out before the Reset below, which would otherwise release its
        // packing.
        best_ = std::move(packer);
      }
    });
    packer.packer.Reset();  // a packer that lost goes now, not at the end
  }
  packers_.clear();
  // The strategies' own failures are a better answer than the general message below. If there is a
  // winner they wait for Write.
  if (!best_.packer && !failures_.empty()) ThrowFailures();
  if (!best_.packer) throw BadInput("no strategy left less than 100% of the bins empty; nothing to show");
}

void PackingRun::Write(ReportWriter& writer, Progress& progress) {
  Try(best_.name, [&] {
    OneDBin2Ptr& best = best_.packer;
    const std::int32_t binCount = best.BinCount();
    writer.Begin({best.AlgorithmName().ToNarrow(), best.PercentWaste(), binCount, bin_size_});
    WalkBound bound(items_added_, binCount, value_sum_);
    comfw::WideString description;
    std::int32_t value = 0;
    for (std::int32_t number = 1; best.NextBin(); ++number) {
      // The bound hears of each bin and item before the writer does, so if it raises, that one is
      // not written.
      bound.Bin();
      writer.BeginBin(number);
      // Summed in 64 bits, as two values near the 32-bit limit already pass it.
      std::int64_t total = 0;
      while (best.NextItem(description, value)) {
        bound.Item(value);
        writer.Item(description.ToNarrow(), value);
        total += value;
      }
      writer.EndBin(total);
      progress.Step("writing bins", number, binCount);
    }
    bound.End();
    writer.End();
  });
  // Comes after the walk, so a strategy that failed earlier does not keep the winner's report from
  // being written.
  if (!failures_.empty()) ThrowFailures();
}

}  // namespace packrill_cli
