#include "FirstFit.h"

#include "FirstFitPacking.h"

namespace packrill {

static_assert(PackingRule<FirstFitIndex<std::int16_t>>);
static_assert(PackingRule<FirstFitIndex<std::int32_t>>);
static_assert(PackingRule<FirstFitIndex<std::int64_t>>);
static_assert(PackingRule<ItemByItem<FirstFitIndex<std::int32_t>>>);

// The index's 32-bit nodes take their least with SSE4.1's pminsd, and its
// searches count bits with BMI's tzcnt; chosen once per packing.
void TFirstFit::PackItems() {
  switch (ProcessorInstructionSet()) {
    case InstructionSet::kAvx2: return PackFor<InstructionSet::kAvx2>(Plan());
    case InstructionSet::kSse42: return PackFor<InstructionSet::kSse42>(Plan());
    case InstructionSet::kBaseline: break;
  }
  PackFor<InstructionSet::kBaseline>(Plan());
}

}  // namespace packrill
