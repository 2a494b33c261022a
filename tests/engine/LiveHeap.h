// The bytes this program has taken through operator new: what is held now,
// and what was ever asked for. The program that links LiveHeap.cpp counts
// every allocation of its own and of the libraries it loads.
#pragma once

#include <cstdint>

namespace live_heap {

struct Counts {
  std::uint64_t held;
  std::uint64_t asked;
};
Counts Now();

}  // namespace live_heap
