// The identifiers an interface answers: its own and those of its parents.
#pragma once

#include <comrt/Abi.h>

#include <concepts>

namespace comfw {

// Interfaces name their identifier as `Iid` and their parent as `Base`;
// the base interface ends the chain.
template <class I>
constexpr bool ChainHasIid(const comrt::Guid& iid) {
  if constexpr (std::same_as<I, comrt::IUnknown>) {
    return iid == comrt::IID_IUnknown;
  } else {
    return iid == I::Iid || ChainHasIid<typename I::Base>(iid);
  }
}

}  // namespace comfw
