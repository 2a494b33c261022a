// Best Fit: the fullest bin the item fits, ties to the lowest index.
#pragma once

#include "BinBase.h"

namespace packrill {

class TBestFit final : public TAbstractOneDBin {
 protected:
  void PackItems() override;
  std::u16string_view DisplayName() const override { return u"Best Fit"; }

 private:
  // With the index on these totals that suits the plan (BestFitPacking.h,
  // each kind in a file of its own).
  template <class Totals>
  void PackWithTotals(PackingPlan plan);
};

}  // namespace packrill
