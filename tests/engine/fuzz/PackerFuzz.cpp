// Drives a packer through arbitrary sequences of its operations and checks
// every answer against a small model of bins, cursors, counts and waste.
// The memory budget changes between operations: an addition or a packing it
// cannot hold must fail whole with its message and leave the packer as the
// model still has it.
#include "../PackerHarness.h"
#include "MemoryBudget.h"

#include <comfw/ComError.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "packer and model disagree: %s\n", what);
  std::abort();
}

void Check(bool agrees, const char* what) {
  if (!agrees) Mismatch(what);
}

struct Description {
  const char16_t* wide;
  const char* narrow;  // what comes back: unpaired surrogates dropped
};
const Description kDescriptions[] = {
    {u"", ""}, {u"box", "box"}, {u"Grüße 📦", "Grüße 📦"}, {u"a\xD800z", "az"}, {u"\xDC00", ""},
};

constexpr std::int32_t kMaxItems = 3000;
constexpr std::int32_t kMaxPlacements = 12000;

// What the packer should hold and answer.
class Model {
 public:
  explicit Model(const harness::Strategy& strategy) : strategy_(strategy) {}

  void SetBinSize(std::int32_t size) { size_ = size; }
  std::int32_t BinSize() const { return size_; }
  void AddItems(std::int32_t quantity, const Description& description, std::int32_t value) {
    for (std::int32_t i = 0; i < quantity; ++i) items_.push_back({description.narrow, value});
  }
  void Optimize() {
    std::vector<std::int32_t> values;
    for (const auto& item : items_) values.push_back(item.value);
    reference::PackInto(strategy_.rule, size_, values, bins_, totals_);
    placed_ += static_cast<std::int32_t>(values.size());
    bin_index_ = -1;
    walkable_ = false;  // until a NextBin selects a bin
  }
  bool NextBin() {
    if (bin_index_ >= static_cast<std::int32_t>(bins_.size()) - 1) return false;
    ++bin_index_;
    item_index_ = -1;
    walkable_ = true;
    return true;
  }
  std::optional<harness::Item> NextItem() {
    if (!walkable_) return std::nullopt;
    const auto& bin = bins_[static_cast<std::size_t>(bin_index_)];
    if (item_index_ >= static_cast<std::int32_t>(bin.size()) - 1) return std::nullopt;
    return items_[static_cast<std::size_t>(bin[static_cast<std::size_t>(++item_index_)])];
  }
  std::int32_t BinCount() const { return static_cast<std::int32_t>(bins_.size()); }
  std::optional<double> PercentWaste() const {
    std::int64_t capacity = std::int64_t{BinCount()} * size_;
    if (capacity == 0) return std::nullopt;
    std::int64_t used = 0;
    for (std::int64_t total : totals_) used += total;
    return static_cast<double>((1.0L - static_cast<long double>(used) / static_cast<long double>(capacity)) * 100.0L);
  }
  std::int32_t Items() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t Placed() const { return placed_; }

 private:
  const harness::Strategy& strategy_;
  std::int32_t size_ = 0;
  std::vector<harness::Item> items_;
  reference::Bins bins_;
  std::vector<std::int64_t> totals_;
  std::int32_t placed_ = 0;
  std::int32_t bin_index_ = 0;
  std::int32_t item_index_ = 0;
  bool walkable_ = false;
};

std::int32_t Number(FuzzedDataProvider& data) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return data.ConsumeIntegralInRange<std::int32_t>(-20, 120);
    case 1: return data.PickValueInArray({kMin, kMax, kMin + 1, kMax - 1, 0, -1, 1});
    case 2: return data.ConsumeIntegralInRange<std::int32_t>(-2000, 2000);
    default: return data.ConsumeIntegral<std::int32_t>();
  }
}

// A value a little under the bin size, whatever its size: bins of such
// values and small ones end nearly full, so their totals crowd near it.
std::int32_t JustUnder(std::int32_t size, FuzzedDataProvider& data) {
  std::int64_t value = std::int64_t{size} - data.ConsumeIntegralInRange<std::int32_t>(0, 64);
  return static_cast<std::int32_t>(std::max<std::int64_t>(value, std::numeric_limits<std::int32_t>::min()));
}

void CheckWaste(OneDBin2Ptr& packer, const Model& model) {
  std::optional<double> expected = model.PercentWaste();
  try {
    double waste = packer.PercentWaste();
    Check(expected.has_value() && (waste == *expected || (waste != waste && *expected != *expected)), "PercentWaste");
  } catch (const comfw::ComError& e) {
    Check(!expected && std::string(e.what()) == "No bin capacity to measure waste against", "PercentWaste error");
  }
}

// Runs an operation that memory may refuse: whether it ran, after checking
// that a refusal says why.
template <class Operation>
bool Succeeds(Operation&& operation, const std::string& refusal, const char* what) {
  try {
    operation();
    return true;
  } catch (const comfw::ComError& e) {
    if (e.what() != refusal) {
      std::fprintf(stderr, "%s: %s\n", what, e.what());
      Mismatch("the reason of a refusal");
    }
    return false;
  }
}

// Budgets from none to a few hundred kilobytes, around what the model's
// packings need (4 bytes an item, 8 to 100 a bin), or the machine's own.
std::optional<std::uint64_t> Budget(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0: return std::nullopt;
    case 1: return data.ConsumeIntegralInRange<std::uint64_t>(0, 4096);
    default: return data.ConsumeIntegralInRange<std::uint64_t>(0, 400'000);
  }
}

// Cancelled at the sink's one call, after the last placement: the packer
// stays as the model is. Without items there is no call, and it packs;
// memory may refuse the packing before it begins.
void CancelledOptimize(OneDBin2Ptr& packer, Model& model, const std::string& refusal) {
  harness::Script script = harness::FailingAt(1);
  const comrt::HResult status = harness::OptimizeFollowed(packer, script);
  if (comrt::Succeeded(status)) {
    Check(model.Items() == 0, "an Optimize with progress that was not cancelled");
    model.Optimize();
    return;
  }
  const std::string message = comfw::FailureMessage(status);
  if (message == refusal) return;
  Check(status == PACKING_E_CANCELLED && message == "Packing cancelled" && model.Items() > 0, "cancelled Optimize");
}

void Step(FuzzedDataProvider& data, OneDBin2Ptr& packer, Model& model, const harness::Strategy& strategy) {
  switch (data.ConsumeIntegralInRange(0, 8)) {
    case 0: {
      std::int32_t size = Number(data);
      packer.SetBinSize(size);
      model.SetBinSize(size);
      break;
    }
    case 1: {
      std::int32_t quantity = data.ConsumeIntegralInRange<std::int32_t>(-3, 40);
      if (model.Items() + quantity > kMaxItems) quantity = 0;
      const Description& description = data.PickValueInArray(kDescriptions);
      std::int32_t value = data.ConsumeIntegralInRange(0, 3) == 0 ? JustUnder(model.BinSize(), data) : Number(data);
      const std::string refusal = "Not enough memory for " + std::to_string(quantity) + " more items";
      if (Succeeds([&] { packer.AddItems(quantity, comfw::WideString(std::u16string_view(description.wide)), value); },
                   refusal, "AddItems")) {
        model.AddItems(quantity, description, value);
      }
      break;
    }
    case 2: {
      if (model.Placed() + model.Items() > kMaxPlacements) break;
      const std::string refusal = "Not enough memory to pack " + std::to_string(model.Items()) + " items";
      if (data.ConsumeBool()) {
        CancelledOptimize(packer, model, refusal);
        break;
      }
      if (Succeeds([&] { packer.Optimize(); }, refusal, "Optimize")) model.Optimize();
      break;
    }
    case 3: Check(packer.NextBin() == model.NextBin(), "NextBin"); break;
    case 4: {
      comfw::WideString description;
      std::int32_t value = 0;
      bool answered = packer.NextItem(description, value);
      std::optional<harness::Item> expected = model.NextItem();
      Check(answered == expected.has_value(), "NextItem answer");
      if (answered) Check(harness::Item{description.ToNarrow(), value} == *expected, "NextItem item");
      break;
    }
    case 5: Check(packer.AlgorithmName().ToNarrow() == strategy.name, "AlgorithmName"); break;
    case 6: Check(packer.BinCount() == model.BinCount(), "BinCount"); break;
    case 7: CheckWaste(packer, model); break;
    case 8: packrill::OverrideAvailableMemory(Budget(data)); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const harness::Strategy& strategy = data.PickValueInArray(harness::kStrategies);
  {
    OneDBin2Ptr packer = harness::MakePacker(strategy.clsid);
    Model model(strategy);
    while (data.remaining_bytes() > 0) Step(data, packer, model, strategy);
  }
  packrill::OverrideAvailableMemory(std::nullopt);
  Check(comfw::ComServer().ObjectCount() == 0, "the packer outlived its last reference");
  return 0;
}
