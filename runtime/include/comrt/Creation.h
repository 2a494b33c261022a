/* Creation by class identifier: the registry leads to the server library,
 * which is loaded once and asked for the class's factory.
 *
 * Failures answer a status and leave a message naming the cause as the
 * thread's error information (see ErrorInfo.h). */
#pragma once

#include <comrt/Abi.h>

COMRT_BEGIN_DECLS

/* The factory of a registered class, through the server's DllGetClassObject. */
COMRT_API HResult CoGetClassObject(const Guid* clsid, const Guid* iid, void** object);

/* A new object of a registered class, answering the interface iid. */
COMRT_API HResult CoCreateInstance(const Guid* clsid, IUnknown* outer, const Guid* iid, void** object);

/* Unloads the loaded servers whose DllCanUnloadNow answers yes. */
COMRT_API void CoFreeUnusedLibraries(void);

COMRT_END_DECLS

#ifdef __cplusplus
namespace comrt {

inline HResult CoGetClassObject(const Guid& clsid, const Guid& iid, void** object) {
  return CoGetClassObject(&clsid, &iid, object);
}

inline HResult CoCreateInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** object) {
  return CoCreateInstance(&clsid, outer, &iid, object);
}

}  // namespace comrt
#endif
