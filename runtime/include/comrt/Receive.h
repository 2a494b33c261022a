// Receivers for what the runtime reads out for a C++ caller: the text or
// bytes are copied into the std::string or std::vector given as context.
#pragma once

#include <comrt/Abi.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <new>

namespace comrt {

// Copies the text into *context, a container of chars or bytes.
template <class Container>
HResult ReceiveInto(void* context, TextSpan text) noexcept {
  try {
    static_cast<Container*>(context)->assign(text.data, text.data + text.size);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, StatusText(E_OUTOFMEMORY));
  }
}

// Runs a call that builds C++ values around a runtime function, turning a
// lack of memory for them into the status the runtime would answer.
template <class Call>
HResult WithoutThrowing(Call&& call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, StatusText(E_OUTOFMEMORY));
  }
}

}  // namespace comrt
