#include "BinHeapForest.h"

namespace packrill {

std::int32_t BinHeapForest::Pop(std::int32_t root) {
  // Two passes: meld the children in pairs from the left, keeping the pairs
  // on a stack linked through their siblings, then meld the stack.
  std::int32_t stack = kNone;
  for (std::int32_t first = child_[root]; first != kNone;) {
    std::int32_t second = sibling_[first];
    std::int32_t rest = second == kNone ? kNone : sibling_[second];
    sibling_[first] = kNone;
    if (second != kNone) sibling_[second] = kNone;
    std::int32_t pair = Meld(first, second);
    sibling_[pair] = stack;
    stack = pair;
    first = rest;
  }
  std::int32_t result = kNone;
  while (stack != kNone) {
    std::int32_t below = sibling_[stack];
    sibling_[stack] = kNone;
    result = Meld(result, stack);
    stack = below;
  }
  child_[root] = kNone;
  return result;
}

}  // namespace packrill
