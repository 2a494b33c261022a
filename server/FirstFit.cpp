#include "FirstFit.h"

#include "FirstFitIndex.h"

namespace packrill {

static_assert(PackingRule<FirstFitIndex<std::int16_t>>);
static_assert(PackingRule<FirstFitIndex<std::int32_t>>);
static_assert(PackingRule<FirstFitIndex<std::int64_t>>);

void TFirstFit::PackItems() {
  PackingPlan plan = Plan();
  if (FirstFitIndex<std::int16_t>::Suits(plan)) {
    PackWith<FirstFitIndex<std::int16_t>>(std::move(plan));
  } else if (FirstFitIndex<std::int32_t>::Suits(plan)) {
    PackWith<FirstFitIndex<std::int32_t>>(std::move(plan));
  } else {
    PackWith<FirstFitIndex<std::int64_t>>(std::move(plan));
  }
}

}  // namespace packrill
