/*
 * Hands the plan to PackWith, with NextFitRule choosing the bins.
 */
#include "NextFit.h"

namespace packrill {

void TNextFit::PackItems() { PackWith<NextFitRule>(Plan()); }

}  // namespace packrill
