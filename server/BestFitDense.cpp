/*
 * Instantiates Best Fit's packing on dense totals for BestFit.cpp to link.
 */
#include "BestFitPacking.h"

namespace packrill {

template void TBestFit::PackWithTotals<DenseTotals>(PackingPlan plan);

}  // namespace packrill
