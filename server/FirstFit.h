// First Fit: the lowest-index bin the item fits.
#pragma once

#include "BinBase.h"

namespace packrill {

class TFirstFit final : public TAbstractOneDBin {
 protected:
  void PackItems() override;
  std::u16string_view DisplayName() const override { return u"First Fit"; }
};

}  // namespace packrill
