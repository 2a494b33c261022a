// CreateComObject: a new object of a registered class, found through the
// registry by the runtime.
#pragma once

#include <comfw/ComPtr.h>
#include <comrt/Abi.h>

namespace comfw {

// Answers the new object's base interface; raises ComError with the
// runtime's message when the class is not registered or its server fails.
ComPtr<comrt::IUnknown> CreateComObject(const comrt::Guid& clsid);

}  // namespace comfw
