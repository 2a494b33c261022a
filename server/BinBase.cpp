#include "BinBase.h"

#include "MemoryBudget.h"

#include <comfw/ComError.h>
#include <comfw/WideString.h>
#include <comrt/WideAlloc.h>

#include <algorithm>
#include <stdexcept>

namespace packrill {

namespace {

std::string NoMemoryForItems(std::int32_t quantity) {
  return "Not enough memory for " + std::to_string(quantity) + " more items";
}

// Runs an operation; an allocation that fails becomes a clear message.
template <class Operation, class NoMemoryMessage>
comrt::HResult Guarded(Operation&& operation, NoMemoryMessage&& no_memory) {
  return comfw::SafeCall([&] {
    try {
      operation();
    } catch (const std::bad_alloc&) {
      throw std::runtime_error(no_memory());
    }
  });
}

// Composed without memory: it reports that there is none.
const char* NoMemory() { return "Not enough memory"; }

// A progress sink runs inside a packing, which must not change under it.
comrt::HResult Packing() {
  return comrt::FailWith(comrt::E_UNEXPECTED,
                         "The packer is packing: items can be added and packed once Optimize returns");
}

// Nor may its cursors or bin size: a cancelled packing leaves them as they were.
comrt::HResult PackingWalk() {
  return comrt::FailWith(comrt::E_UNEXPECTED,
                         "The packer is packing: its bins can be walked and sized once Optimize returns");
}

// Apartment-threaded: answered on the thread that made it, and refused
// elsewhere before anything is touched, so that two threads never meet in it.
comrt::HResult OtherThread() {
  return comrt::FailWith(comrt::E_UNEXPECTED, "The packer was made on another thread: call it there");
}

}  // namespace

void TAbstractOneDBin::Initialize() {
  // The lists are members, made empty with the object.
  FBinSize = 0;
  FCurrentBin = BinList::kNone;
  FBinIndex = 0;
  FItemIndex = 0;
}

comrt::HResult TAbstractOneDBin::SetBinSize(std::int32_t size) {
  if (!OnItsThread()) return OtherThread();
  comfw::ClearErrorInfo();
  if (FProgress != nullptr) return PackingWalk();
  FBinSize = size;
  return comrt::S_OK;
}

comrt::HResult TAbstractOneDBin::AddItems(std::int32_t quantity, comrt::BStr description, std::int32_t value) {
  if (!OnItsThread()) return OtherThread();
  if (FProgress != nullptr) return Packing();
  return Guarded(
      [&] {
        std::u16string_view wide(description, comrt::SysStringLen(description));
        FItems.Add(quantity, comfw::Narrow(wide), value);
      },
      [&] { return NoMemoryForItems(quantity); });
}

comrt::HResult TAbstractOneDBin::Optimize() {
  if (!OnItsThread()) return OtherThread();
  if (FProgress != nullptr) return Packing();
  return comfw::SafeCall([&] { PackItems(); });
}

comrt::HResult TAbstractOneDBin::OptimizeWithProgress(IPackingProgress* progress) {
  if (!OnItsThread()) return OtherThread();
  if (FProgress != nullptr) return Packing();
  FProgress = progress;
  FBinsBefore = FBins.Count();
  const comrt::HResult status = comfw::SafeCall([&] { PackItems(); });
  FProgress = nullptr;
  return status;
}

comrt::HResult TAbstractOneDBin::NextBin(bool* result) {
  if (!OnItsThread()) return OtherThread();
  comfw::ClearErrorInfo();
  if (result == nullptr) return comfw::NoPlaceForResult("NextBin");
  if (FProgress != nullptr) return PackingWalk();
  *result = FBinIndex < FBins.Count() - 1;
  if (*result) {
    ++FBinIndex;
    FCurrentBin = FBinIndex;
    FItemIndex = -1;
    FItemPlacement = BinList::kNone;
  }
  return comrt::S_OK;
}

comrt::HResult TAbstractOneDBin::NextItem(comrt::BStr* description, std::int32_t* value, bool* result) {
  if (!OnItsThread()) return OtherThread();
  // Called once for every item a walk reads, so it throws nothing and goes
  // straight to the runtime's allocator.
  comfw::ClearErrorInfo();
  if (description == nullptr || value == nullptr || result == nullptr) {
    return comfw::NoPlaceForResult("NextItem");
  }
  if (FProgress != nullptr) return PackingWalk();
  const std::int32_t next = NextPlacement();
  if (next == BinList::kNone) {
    *result = false;
    return comrt::S_OK;
  }
  // A bin's first item is looked up from the last bin's first, the others
  // from the item before. The walk through a bin takes up the bin's start
  // only at its second item, long after that position was written: read at
  // once, it would wait for those writes to land.
  if (FItemIndex == 0) FItemPosition.ResumeFrom(FBinStartPosition);
  ItemList::Position& position = FItemIndex == -1 ? FBinStartPosition : FItemPosition;
  const ItemList::WideItem item = FItems.WideItemAt(FBins.ItemOf(next), position);
  comrt::BStr text =
      comrt::SysAllocStringLen(item.description.data(), static_cast<std::uint32_t>(item.description.size()));
  if (text == nullptr) return comrt::FailWith(comrt::E_OUTOFMEMORY, NoMemory());
  FItemPlacement = next;
  ++FItemIndex;
  *description = text;
  *value = item.value;
  *result = true;
  return comrt::S_OK;
}

std::int32_t TAbstractOneDBin::NextPlacement() const {
  if (FCurrentBin == BinList::kNone) return BinList::kNone;
  if (FItemIndex == -1) return FBins.First(FCurrentBin);
  return FItemPlacement == BinList::kNone ? BinList::kNone : FBins.Next(FItemPlacement);
}

comrt::HResult TAbstractOneDBin::AlgorithmName(comrt::BStr* result) {
  if (!OnItsThread()) return OtherThread();
  comfw::ClearErrorInfo();
  if (result == nullptr) return comfw::NoPlaceForResult("AlgorithmName");
  return Guarded([&] { *result = comfw::WideString(DisplayName()).Detach(); }, NoMemory);
}

comrt::HResult TAbstractOneDBin::BinCount(std::int32_t* result) {
  if (!OnItsThread()) return OtherThread();
  comfw::ClearErrorInfo();
  if (result == nullptr) return comfw::NoPlaceForResult("BinCount");
  *result = ReportedBins();
  return comrt::S_OK;
}

comrt::HResult TAbstractOneDBin::PercentWaste(double* result) {
  if (!OnItsThread()) return OtherThread();
  comfw::ClearErrorInfo();
  if (result == nullptr) return comfw::NoPlaceForResult("PercentWaste");
  return comfw::SafeCall([&] {
    // 64-bit sums: bins x size leaves 32 bits already at three bins of 10^9.
    std::int64_t capacity = std::int64_t{ReportedBins()} * FBinSize;
    if (capacity == 0) throw std::domain_error("No bin capacity to measure waste against");
    long double used = static_cast<long double>(FUsed);
    *result = static_cast<double>((1.0L - used / static_cast<long double>(capacity)) * 100.0L);
  });
}

PackingPlan TAbstractOneDBin::Plan() const {
  // Before the bins are summed, which takes long at the limit.
  CheckRoomToPackAgain();
  PackingPlan plan;
  plan.bin_size = FBinSize;
  plan.totals = FBins.Totals(FItems);
  plan.spread = FItems.Spread();
  plan.items = FItems.Count();
  return plan;
}

std::string TAbstractOneDBin::NoMemoryToPack() const {
  return "Not enough memory to pack " + std::to_string(FItems.Count()) + " items";
}

void TAbstractOneDBin::CheckRoomToPackAgain() const {
  if (std::int64_t{FBins.Placements()} + FItems.Count() > MaxPlacements()) {
    throw std::length_error("Too many items to pack again: a packer places at most " + std::to_string(MaxPlacements()) +
                            " in all");
  }
}

void TAbstractOneDBin::MakeRoomFor(PackingPlan& plan, std::uint64_t fixed_bytes, std::uint64_t bytes_per_bin) const {
  // Each item needs its placement; each bin its links and its index entry.
  // The arrays grow to hold the earlier packings' placements and bins too,
  // copied while the old arrays are still held, and the index has an entry
  // for every bin, old or new. Room is made for as many new bins as memory
  // allows, up to one per item.
  const std::uint64_t affordable = AffordableBytes();
  const std::uint64_t placements = static_cast<std::uint64_t>(FBins.Placements()) + plan.items;
  const std::uint64_t needed = fixed_bytes + placements * BinList::kBytesPerPlacement +
                               static_cast<std::uint64_t>(FBins.Count()) * bytes_per_bin;
  const std::uint64_t least_bins = plan.items > 0 ? 1 : 0;
  if (needed > affordable || affordable - needed < least_bins * bytes_per_bin) {
    throw std::runtime_error(NoMemoryToPack());
  }
  const std::uint64_t bins = (affordable - needed) / bytes_per_bin;
  plan.new_bins = static_cast<std::int32_t>(std::min<std::uint64_t>(bins, static_cast<std::uint64_t>(plan.items)));
}

void TAbstractOneDBin::EndPacking() {
  FBins.EndPacking();
  FUsed += FItems.ValueSum();
  FBinIndex = -1;
  FItemPlacement = BinList::kNone;  // NextItem answers false until a NextBin
  FItemIndex = 0;
}

}  // namespace packrill
