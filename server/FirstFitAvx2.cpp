// Built with the instructions of InstructionSet::kAvx2 (server/CMakeLists.txt).
#include "FirstFitPacking.h"

namespace packrill {

template void TFirstFit::PackFor<InstructionSet::kAvx2>(PackingPlan);
template void TFirstFit::PackWithKeys<InstructionSet::kAvx2, false>(PackingPlan);

}  // namespace packrill
