// Built with the instructions of InstructionSet::kSse42 (server/CMakeLists.txt).
#include "FirstFitPacking.h"

namespace packrill {

template void TFirstFit::PackWithKeys<InstructionSet::kSse42, true>(PackingPlan);

}  // namespace packrill
