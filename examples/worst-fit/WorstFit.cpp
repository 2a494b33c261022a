// Worst Fit: each item goes into the bin with the most room left among
// those it fits, the lowest-numbered on a tie; when none fits, into a new bin.
#include "WorstFitIntf.h"

#include <comfw/ComError.h>
#include <comfw/ComObject.h>
#include <comfw/ComObjectFactory.h>
#include <comfw/WideString.h>
#include <comrt/Status.h>
#include <comrt/WideAlloc.h>

#include <cstdint>
#include <queue>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Packs items into bins of one size, with a priority queue that keeps the emptiest bin on top.
// AddItems collects the items, Optimize places them in the order they were added, and NextBin and
// NextItem then walk the result with two cursors. The work runs inside SafeCall, which turns
// exceptions into failure statuses for the caller. A factory made as the module loads enters the
// class in the server's list.
struct Item {
  std::string description;
  std::int32_t value;
};

struct Bin {
  // 64 bits wide, so that adding many 32-bit values does not overflow.
  std::int64_t total = 0;
  std::vector<std::size_t> items;
};

class TWorstFit final : public comfw::ComObjectOf<IOneDBin2> {
 public:
  comrt::HResult COMRT_CALL SetBinSize(std::int32_t size) override {
    return comfw::SafeCall([&] { bin_size_ = size; });
  }

  comrt::HResult COMRT_CALL AddItems(std::int32_t quantity, comrt::BStr description, std::int32_t value) override {
    return comfw::SafeCall([&] {
      const std::string narrow = comfw::Narrow({description, comrt::SysStringLen(description)});
      for (std::int32_t i = 0; i < quantity; ++i) items_.push_back({narrow, value});
    });
  }

  comrt::HResult COMRT_CALL Optimize() override {
    return comfw::SafeCall([&] {
      for (std::size_t item = 0; item < items_.size(); ++item) Place(item);
      // Before the first bin, so that the next call of NextBin moves to bin 0.
      bin_index_ = -1;
    });
  }

  comrt::HResult COMRT_CALL NextBin(bool* result) override {
    if (result == nullptr) return comfw::NoPlaceForResult("NextBin");
    return comfw::SafeCall([&] {
      *result = bin_index_ + 1 < static_cast<std::int64_t>(bins_.size());
      if (!*result) return;
      ++bin_index_;
      item_index_ = -1;
    });
  }

  comrt::HResult COMRT_CALL NextItem(comrt::BStr* description, std::int32_t* value, bool* result) override {
    if (description == nullptr || value == nullptr || result == nullptr) return comfw::NoPlaceForResult("NextItem");
    return comfw::SafeCall([&] {
      *result = bin_index_ >= 0 && item_index_ + 1 < static_cast<std::int64_t>(CurrentBin().items.size());
      if (!*result) return;
      const Item& item = items_[CurrentBin().items[static_cast<std::size_t>(++item_index_)]];
      *description = comfw::WideString(std::string_view(item.description)).Detach();
      *value = item.value;
    });
  }

  comrt::HResult COMRT_CALL AlgorithmName(comrt::BStr* result) override {
    if (result == nullptr) return comfw::NoPlaceForResult("AlgorithmName");
    return comfw::SafeCall([&] { *result = comfw::WideString(std::u16string_view(u"Worst Fit")).Detach(); });
  }

  comrt::HResult COMRT_CALL BinCount(std::int32_t* result) override {
    if (result == nullptr) return comfw::NoPlaceForResult("BinCount");
    return comfw::SafeCall([&] { *result = static_cast<std::int32_t>(bins_.size()); });
  }

  comrt::HResult COMRT_CALL PercentWaste(double* result) override {
    if (result == nullptr) return comfw::NoPlaceForResult("PercentWaste");
    return comfw::SafeCall([&] {
      // Widened before multiplying, as the product can exceed 32 bits. Two bins of 1000 holding
      // 1400 in all give (1 - 1400 / 2000) * 100 = 30 percent.
      const std::int64_t capacity = static_cast<std::int64_t>(bins_.size()) * bin_size_;
      if (capacity == 0) throw std::domain_error("No bin capacity to measure waste against");
      std::int64_t used = 0;
      for (const Bin& bin : bins_) used += bin.total;
      *result = static_cast<double>((1.0L - static_cast<long double>(used) / capacity) * 100.0L);
    });
  }

 private:
  // The emptiest bin first; of equally empty bins, the lowest-numbered.
  struct Emptier {
    const std::vector<Bin>* bins;
    // priority_queue keeps the greatest element on top, so true means that a yields to b. As the
    // bins share one size, negated totals rank them as their room would: of totals 500 and 700,
    // -500 is greater and wins.
    bool operator()(std::size_t a, std::size_t b) const {
      const std::int64_t room_a = -(*bins)[a].total, room_b = -(*bins)[b].total;
      return room_a != room_b ? room_a < room_b : a > b;
    }
  };

  void Place(std::size_t item) {
    const std::int32_t value = items_[item].value;
    std::size_t bin = bins_.size();
    // When the emptiest bin lacks the room, no other has it, so only the top is tested. With bins
    // of 1000, items 500 and 700 open bins 0 and 1, and 200 joins bin 0, with 500 left against
    // 300.
    if (!emptiest_.empty() && bin_size_ - bins_[emptiest_.top()].total >= value) {
      bin = emptiest_.top();
      // Taken out before its total changes, because the queue orders bins by their current totals
      // and would not notice a change; the push below enters it again.
      emptiest_.pop();
    } else {
      bins_.emplace_back();
    }
    bins_[bin].total += value;
    bins_[bin].items.push_back(item);
    emptiest_.push(bin);
  }

  const Bin& CurrentBin() const { return bins_[static_cast<std::size_t>(bin_index_)]; }

  std::int32_t bin_size_ = 0;
  std::vector<Item> items_;
  std::vector<Bin> bins_;
  // Holds the address of this object's own bins_, which stays right because TComObject forbids
  // copying.
  std::priority_queue<std::size_t, std::vector<std::size_t>, Emptier> emptiest_{Emptier{&bins_}};
  std::int64_t bin_index_ = 0;
  std::int64_t item_index_ = 0;
};

const comfw::TComObjectFactory worst_fit_factory(comfw::ComServer(), comfw::ComClassOf<TWorstFit>(), Class_WorstFit,
                                                 "WorstFit", "Worst Fit algorithm", comfw::Instancing::MultiInstance,
                                                 comfw::ThreadingModel::Apartment);

}  // namespace
