// The four entry points of an in-process server, served by the module's
// ComServer. Linked into server libraries only.
#include <comfw/ComServer.h>

extern "C" __attribute__((visibility("default"))) comrt::HResult COMRT_CALL DllUnregisterServer() {
  return comfw::ComServer().UnregisterServer();
}

extern "C" __attribute__((visibility("default"))) comrt::HResult COMRT_CALL DllRegisterServer() {
  return comfw::ComServer().RegisterServer();
}

extern "C" __attribute__((visibility("default"))) comrt::HResult COMRT_CALL DllCanUnloadNow() {
  return comfw::ComServer().CanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) comrt::HResult COMRT_CALL DllGetClassObject(const comrt::Guid& clsid,
                                                                                              const comrt::Guid& iid,
                                                                                              void** object) {
  return comfw::ComServer().GetClassObject(clsid, iid, object);
}
