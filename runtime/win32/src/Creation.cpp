// Creation by class identifier on Windows is the system's: its registry
// leads to the server, which it loads and asks for the class's factory.
#include <comrt/Creation.h>

#include <objbase.h>

namespace comrt {

namespace {

const GUID& SystemGuid(const Guid& guid) { return reinterpret_cast<const GUID&>(guid); }

}  // namespace

HResult CoGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
  if (clsid == nullptr || iid == nullptr) return E_POINTER;
  return ::CoGetClassObject(SystemGuid(*clsid), CLSCTX_INPROC_SERVER, nullptr, SystemGuid(*iid), object);
}

HResult CoCreateInstance(const Guid* clsid, IUnknown* outer, const Guid* iid, void** object) {
  if (clsid == nullptr || iid == nullptr) return E_POINTER;
  return ::CoCreateInstance(SystemGuid(*clsid), reinterpret_cast<::IUnknown*>(outer), CLSCTX_INPROC_SERVER,
                            SystemGuid(*iid), object);
}

void CoFreeUnusedLibraries() { ::CoFreeUnusedLibraries(); }

}  // namespace comrt
