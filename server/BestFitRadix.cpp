/*
 * Instantiates Best Fit's packing on radix totals, the fallback kind.
 */
#include "BestFitPacking.h"

namespace packrill {

template void TBestFit::PackWithTotals<RadixTotals>(PackingPlan plan);

}  // namespace packrill
