// Built with the instructions of InstructionSet::kAvx2 (server/CMakeLists.txt).
#include "FirstFitPacking.h"

namespace packrill {

template void TFirstFit::PackWithKeys<InstructionSet::kAvx2, true>(PackingPlan);

}  // namespace packrill
