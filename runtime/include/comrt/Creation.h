// Creation by class identifier: the registry leads to the server library,
// which is loaded once and asked for the class's factory.
//
// Failures answer a status and leave a message naming the cause as the
// thread's error information (see ErrorInfo.h).
#pragma once

#include <comrt/Abi.h>

namespace comrt {

// The factory of a registered class, through the server's DllGetClassObject.
HResult CoGetClassObject(const Guid& clsid, const Guid& iid, void** object);

// A new object of a registered class, answering the interface iid.
HResult CoCreateInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** object);

// Unloads the loaded servers whose DllCanUnloadNow answers yes.
void CoFreeUnusedLibraries();

}  // namespace comrt
