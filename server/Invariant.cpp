/*
 * Returns at once when the condition holds, otherwise names it on stderr and aborts.
 */
#include "Invariant.h"

#include <cstdio>
#include <cstdlib>

namespace packrill {

void Invariant(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fit index invariant broken: %s\n", what);
  std::abort();
}

}  // namespace packrill
