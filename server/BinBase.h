// The abstract packer: every operation of IOneDBin2 but packing and naming,
// which the strategies fill. Items and bins are stored compactly (ItemList,
// BinList); TBinItem and TBin are views onto them.
#pragma once

#include "BinIntf.h"
#include "BinList.h"
#include "ItemList.h"
#include "PackingPlan.h"
#include "PackingRule.h"
#include "ProgressReport.h"

#include <comfw/ComObject.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace packrill {

// One item: its description (narrow) and value.
struct TBinItem {
  std::string_view Description;
  std::int32_t Value;
};

// One bin: walks its items in the order of placement.
class TBin {
 public:
  TBin(const ItemList& items, const BinList& bins, std::int32_t index) : items_(items), bins_(bins), index_(index) {}

  template <class Visit>
  void ForEachItem(Visit&& visit) const {
    for (std::int32_t p = bins_.First(index_); p != BinList::kNone; p = bins_.Next(p)) {
      std::int32_t item = bins_.ItemOf(p);
      visit(TBinItem{items_.DescriptionOf(item), items_.ValueOf(item)});
    }
  }
  std::int64_t Total() const {
    std::int64_t total = 0;
    ForEachItem([&](const TBinItem& item) { total += item.Value; });
    return total;
  }

 private:
  const ItemList& items_;
  const BinList& bins_;
  std::int32_t index_;
};

class TAbstractOneDBin : public comfw::ComObjectOf<IOneDBin2, IOneDBinProgress> {
 public:
  void Initialize() override;

  comrt::HResult COMRT_CALL SetBinSize(std::int32_t size) override;
  comrt::HResult COMRT_CALL AddItems(std::int32_t quantity, comrt::BStr description, std::int32_t value) override;
  comrt::HResult COMRT_CALL Optimize() override;
  comrt::HResult COMRT_CALL NextBin(bool* result) override;
  comrt::HResult COMRT_CALL NextItem(comrt::BStr* description, std::int32_t* value, bool* result) override;
  comrt::HResult COMRT_CALL AlgorithmName(comrt::BStr* result) override;
  comrt::HResult COMRT_CALL BinCount(std::int32_t* result) override;
  comrt::HResult COMRT_CALL PercentWaste(double* result) override;
  comrt::HResult COMRT_CALL OptimizeWithProgress(IPackingProgress* progress) override;

  TBin Bin(std::int32_t index) const { return TBin(FItems, FBins, index); }

 protected:
  // The strategy's packing of FItems into FBins, and its display name.
  virtual void PackItems() = 0;
  virtual std::u16string_view DisplayName() const = 0;

  PackingPlan Plan() const;
  // The frame every strategy runs, with its rule choosing each item's bin
  // (Choose answers -1 for none) and told where the item went (Took).
  template <PackingRule Rule>
  void PackWith(PackingPlan plan);

 private:
  void CheckRoomToPackAgain() const;
  void MakeRoomFor(PackingPlan& plan, std::uint64_t fixed_bytes, std::uint64_t bytes_per_bin) const;
  template <class Rule>
  void PlaceItems(Rule& rule);
  void EndPacking();
  std::string NoMemoryToPack() const;
  // The placement NextItem reads next in the current bin, or BinList::kNone.
  std::int32_t NextPlacement() const;
  // The bins the reports count: while a sink runs inside a packing, those
  // from before it, which FUsed sums and a cancel leaves.
  std::int32_t ReportedBins() const { return FProgress != nullptr ? FBinsBefore : FBins.Count(); }

  std::int32_t FBinSize = 0;
  ItemList FItems;
  BinList FBins;
  std::int32_t FCurrentBin = BinList::kNone;
  std::int32_t FBinIndex = 0;
  std::int32_t FItemIndex = 0;
  std::int32_t FItemPlacement = BinList::kNone;  // where FItemIndex stands in FCurrentBin
  // Where the items NextItem read last and the current bin's first one stand.
  // In one packing a bin's items, and the bins' first items, come in the order
  // of addition, so each lookup steps forward from one of them.
  ItemList::Position FItemPosition;
  ItemList::Position FBinStartPosition;
  std::int64_t FUsed = 0;                 // the sum of every placed item's value
  IPackingProgress* FProgress = nullptr;  // the caller's, borrowed while it packs
  std::int32_t FBinsBefore = 0;           // the bins before the packing FProgress follows
};

template <PackingRule Rule>
void TAbstractOneDBin::PackWith(PackingPlan plan) {
  MakeRoomFor(plan, Rule::FixedBytes(plan), BinList::kBytesPerBin + Rule::kBytesPerBin);
  BinList::Mark mark;
  try {
    mark = FBins.BeginPacking(plan.items, plan.new_bins);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(NoMemoryToPack());
  }
  try {
    Rule rule(plan);
    PlaceItems(rule);
  } catch (const std::bad_alloc&) {
    FBins.RollBack(mark);
    throw std::runtime_error(NoMemoryToPack());
  } catch (...) {
    FBins.RollBack(mark);
    throw;
  }
  EndPacking();
}

template <class Rule>
void TAbstractOneDBin::PlaceItems(Rule& rule) {
  std::int32_t bin = BinList::kNone;
  const auto& runs = FItems.Runs();
  auto place = [&](auto run, std::int32_t item) {
    if constexpr (Rule::kLooksAhead) {
      bin = rule.Choose(run->value, ItemList::ItemsAhead(run, runs.end(), item));
    } else {
      bin = rule.Choose(run->value);
    }
    bool opened = bin == BinList::kNone;
    if (opened) bin = FBins.Open();
    FBins.Place(bin);
    rule.Took(bin, run->value, opened);
  };
  const ProgressReport report(FProgress, FItems.Count());
  std::int64_t next_report = ProgressReport::kInterval;
  std::int32_t item = 0;
  for (auto run = runs.begin(); run != runs.end(); ++run) {
    // A run that reaches the next report is placed in pieces between
    // reports; any other costs one comparison, not one an item.
    while (run->end >= next_report) {
      for (; item < next_report; ++item) place(run, item);
      next_report = report.Placed(item);
    }
    for (; item < run->end; ++item) place(run, item);
  }
  report.Finished();
  FCurrentBin = bin;
}

}  // namespace packrill
