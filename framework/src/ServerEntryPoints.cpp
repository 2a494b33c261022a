// The four entry points of an in-process server, served by the module's
// ComServer. Linked into server libraries only.
#include <comfw/ComServer.h>

extern "C" __attribute__((visibility("default"))) comrt::HResult DllUnregisterServer() { return comfw::ComServer().UnregisterServer(); }

extern "C" __attribute__((visibility("default"))) comrt::HResult DllRegisterServer() { return comfw::ComServer().RegisterServer(); }

extern "C" __attribute__((visibility("default"))) comrt::HResult DllCanUnloadNow() { return comfw::ComServer().CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) comrt::HResult DllGetClassObject(const comrt::Guid& clsid, const comrt::Guid& iid,
                                              void** object) {
  return comfw::ComServer().GetClassObject(clsid, iid, object);
}
