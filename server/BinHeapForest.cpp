#include "BinHeapForest.h"

namespace packrill {

std::int32_t BinHeapForest::Pop(std::int32_t root) {
  // Two passes: meld the children in pairs from the left, keeping the pairs
  // on a stack linked through their siblings, then meld the stack.
  std::int32_t stack = kNone;
  for (std::int32_t first = links_[root].child; first != kNone;) {
    std::int32_t second = links_[first].sibling;
    std::int32_t rest = second == kNone ? kNone : links_[second].sibling;
    links_[first].sibling = kNone;
    if (second != kNone) links_[second].sibling = kNone;
    std::int32_t pair = Meld(first, second);
    links_[pair].sibling = stack;
    stack = pair;
    first = rest;
  }
  std::int32_t result = kNone;
  while (stack != kNone) {
    std::int32_t below = links_[stack].sibling;
    links_[stack].sibling = kNone;
    result = Meld(result, stack);
    stack = below;
  }
  links_[root].child = kNone;
  return result;
}

}  // namespace packrill
