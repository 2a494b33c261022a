// Next Fit: the only candidate is the bin that took the previous item.
#pragma once

#include "BinBase.h"

namespace packrill {

// The rule: one look per item, at the current bin.
class NextFitRule {
 public:
  static constexpr std::uint64_t kBytesPerBin = 0;
  static constexpr bool kLooksAhead = false;
  static std::uint64_t FixedBytes(const PackingPlan&) { return 0; }
  explicit NextFitRule(const PackingPlan& plan) : fit_(plan.Fit()) {}

  std::int32_t Choose(std::int32_t value) const {
    return current_ != BinList::kNone && fit_.Fits(total_, value) ? current_ : BinList::kNone;
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    current_ = bin;
    total_ = opened ? value : total_ + value;
  }

 private:
  FitRule fit_;
  std::int32_t current_ = BinList::kNone;  // a packing starts with no current bin
  std::int64_t total_ = 0;
};

static_assert(PackingRule<NextFitRule>);

class TNextFit final : public TAbstractOneDBin {
 protected:
  void PackItems() override;
  std::u16string_view DisplayName() const override { return u"Next Fit"; }
};

}  // namespace packrill
