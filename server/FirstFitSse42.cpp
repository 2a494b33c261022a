// Built with the instructions of InstructionSet::kSse42 (server/CMakeLists.txt).
#include "FirstFitPacking.h"

namespace packrill {

template void TFirstFit::PackFor<InstructionSet::kSse42>(PackingPlan);
template void TFirstFit::PackWithKeys<InstructionSet::kSse42, false>(PackingPlan);

}  // namespace packrill
