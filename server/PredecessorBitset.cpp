#include "PredecessorBitset.h"

namespace packrill {

PredecessorBitset::PredecessorBitset(std::uint64_t universe) {
  std::uint64_t words = 0;
  do {
    words = (universe + 63) / 64;
    levels_.emplace_back(words == 0 ? 1 : words, 0);
    universe = words;
  } while (words > 1);
}

}  // namespace packrill
