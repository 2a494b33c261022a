/*
 * Instantiates the index once per key width and fall mode, matching the header's extern template
 * declarations one for one.
 */
#include "FirstFitIndex-inl.h"

namespace packrill {

template class FirstFitIndex<std::int16_t>;
template class FirstFitIndex<std::int32_t>;
template class FirstFitIndex<std::int64_t>;
// With kMayFall false, Suits refuses any plan that has negative values.
template class FirstFitIndex<std::int16_t, InstructionSet::kBaseline, false>;
template class FirstFitIndex<std::int32_t, InstructionSet::kBaseline, false>;
template class FirstFitIndex<std::int64_t, InstructionSet::kBaseline, false>;

}  // namespace packrill
