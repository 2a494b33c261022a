#include "FirstFit.h"

#include "FirstFitPacking.h"
#include "FirstFitRising.h"

namespace packrill {

static_assert(PackingRule<FirstFitIndex<std::int16_t>>);
static_assert(PackingRule<FirstFitIndex<std::int32_t>>);
static_assert(PackingRule<FirstFitIndex<std::int64_t>>);
static_assert(PackingRule<ItemByItem<FirstFitIndex<std::int32_t>>>);
static_assert(PackingRule<FirstFitIndex<std::int32_t, InstructionSet::kBaseline, false>>);
static_assert(PackingRule<RisingFirstFit>);

// The index's 32-bit nodes take their least with SSE4.1's pminsd, and its
// searches count bits with BMI's tzcnt; chosen once per packing. Values
// that only rise need no index at all.
void TFirstFit::PackItems() {
  PackingPlan plan = Plan();
  if (RisingFirstFit::Suits(plan)) return PackWith<RisingFirstFit>(std::move(plan));
  switch (ProcessorInstructionSet()) {
    case InstructionSet::kAvx2: return PackFor<InstructionSet::kAvx2>(std::move(plan));
    case InstructionSet::kSse42: return PackFor<InstructionSet::kSse42>(std::move(plan));
    case InstructionSet::kBaseline: break;
  }
  PackFor<InstructionSet::kBaseline>(std::move(plan));
}

template void TFirstFit::PackWithKeys<InstructionSet::kBaseline, false>(PackingPlan);

}  // namespace packrill
