/*
 * Builds the levels empty, from level 0 up to a single word, and checks that marks and least
 * member agree.
 */
#include "PredecessorBitset.h"

#include "Invariant.h"

namespace packrill {

PredecessorBitset::PredecessorBitset(std::uint64_t universe) {
  std::uint64_t words = 0;
  do {
    // Universe 4097 takes 65, 2 and 1 words; universe 0 still gets one.
    words = (universe + 63) / 64;
    levels_.emplace_back(words == 0 ? 1 : words, 0);
    universe = words;
  } while (words > 1);
  bottom_ = levels_[0].data();
  second_ = levels_.size() > 1 ? levels_[1].data() : &spare_;
}

void PredecessorBitset::CheckInvariants() const {
  for (std::size_t level = 1; level < levels_.size(); ++level) {
    const auto& below = levels_[level - 1];
    for (std::size_t word = 0; word < below.size(); ++word) {
      const bool marked = (levels_[level][word >> 6] >> (word & 63) & 1) != 0;
      Invariant(marked == (below[word] != 0), "a bit above says whether its word has members");
    }
  }
  // Smallest climbs by the marks, so they are checked first.
  Invariant(least_ == Smallest(0, 0), "the least member is the smallest");
}

}  // namespace packrill
