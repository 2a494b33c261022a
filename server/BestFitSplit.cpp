/*
 * Instantiates Best Fit's packing on split totals, tried after dense.
 */
#include "BestFitPacking.h"

namespace packrill {

template void TBestFit::PackWithTotals<SplitTotals>(PackingPlan plan);

}  // namespace packrill
