// First Fit's packings where values may be negative, for the baseline.
#include "FirstFitPacking.h"

namespace packrill {

template void TFirstFit::PackWithKeys<InstructionSet::kBaseline, true>(PackingPlan);

}  // namespace packrill
