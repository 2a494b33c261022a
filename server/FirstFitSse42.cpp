// Built with the instructions of InstructionSet::kSse42 (server/CMakeLists.txt).
#include "FirstFitPacking.h"

namespace packrill {

template void TFirstFit::PackFor<InstructionSet::kSse42>(PackingPlan);

}  // namespace packrill
