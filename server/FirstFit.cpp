#include "FirstFit.h"

#include "FirstFitIndex.h"

namespace packrill {

void TFirstFit::PackItems() { PackWith<FirstFitIndex>(Plan()); }

}  // namespace packrill
