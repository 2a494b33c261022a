// First Fit: the lowest-index bin the item fits.
#pragma once

#include "BinBase.h"
#include "EngineDispatch.h"

namespace packrill {

class TFirstFit final : public TAbstractOneDBin {
 protected:
  void PackItems() override;
  std::u16string_view DisplayName() const override { return u"First Fit"; }

 private:
  // The packing with the indexes built for the set's instructions
  // (FirstFitPacking.h).
  template <InstructionSet kSet>
  void PackFor(PackingPlan plan);
  // With the narrowest keys that suit the plan.
  template <InstructionSet kSet, bool kMayFall>
  void PackWithKeys(PackingPlan plan);
  // With the index looking ahead where that pays, else item by item.
  template <class Index>
  void PackWithIndex(PackingPlan plan);
};

}  // namespace packrill
