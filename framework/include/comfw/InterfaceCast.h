// The interface cast: a query for an interface that raises EIntfCastError
// when the object lacks it.
#pragma once

#include <comfw/ComError.h>
#include <comfw/ComPtr.h>
#include <comrt/Status.h>

namespace comfw {

template <class To, class From>
ComPtr<To> InterfaceCast(const ComPtr<From>& object) {
  if (!object) throw EIntfCastError();
  ComPtr<To> result;
  if (comrt::Failed(object->QueryInterface(To::Iid, result.Out()))) throw EIntfCastError();
  return result;
}

}  // namespace comfw
