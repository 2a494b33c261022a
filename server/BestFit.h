// Best Fit: the fullest bin the item fits, ties to the lowest index.
#pragma once

#include "BinBase.h"

namespace packrill {

class TBestFit final : public TAbstractOneDBin {
 protected:
  void PackItems() override;
  std::u16string_view DisplayName() const override { return u"Best Fit"; }
};

}  // namespace packrill
