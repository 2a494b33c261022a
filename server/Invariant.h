// The fit indexes' checks of their own invariants, for tests and debug builds.
#pragma once

namespace packrill {

// Aborts with the broken invariant named when `holds` is false.
void Invariant(bool holds, const char* what);

}  // namespace packrill
