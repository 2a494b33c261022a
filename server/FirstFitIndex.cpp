#include "FirstFitIndex-inl.h"

namespace packrill {

template class FirstFitIndex<std::int16_t>;
template class FirstFitIndex<std::int32_t>;
template class FirstFitIndex<std::int64_t>;

}  // namespace packrill
