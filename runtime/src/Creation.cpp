/*
 * Turns a class identifier into a class factory or a new object by way of the server library
 * registered for it. Both creating calls pass through Guarded, which checks the pointers and
 * clears the answer; AcquireServer then finds the library's path in the registry and gets the
 * server from the process's ServerTable. FactoryOrLetGo asks that server for a factory, and
 * NewInstance goes one step further and has the factory make an object. Failures travel back as
 * statuses, with the explanation left as the thread's error information.
 */
#include "ServerTable.h"

#include <comrt/Apartment.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>
#include <comrt/WideAlloc.h>

#include <memory>
#include <new>
#include <string>

namespace comrt {

namespace {

using detail::LoadedServer;
using detail::ServerTable;

// Lets unique_ptr give back a reference with Release, where its default deleter would call delete
// on an object the server owns.
struct Releaser {
  void operator()(IUnknown* held) const { held->Release(); }
};
using HeldFactory = std::unique_ptr<IClassFactory, Releaser>;

std::string ClassText(const Guid& clsid) { return "Class " + GuidToString(clsid); }

HResult FindServerPath(const Guid& clsid, std::string& path) {
  const std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
  const HResult status = RegistryRead(key, "", path);
  if (Failed(status)) return status;
  // S_FALSE counts as success, so without this line an unregistered class would go on to the path
  // check and be reported as a bad path.
  if (status == S_FALSE) return FailWith(REGDB_E_CLASSNOTREG, ClassText(clsid) + " is not registered");
  // A relative name would be looked up along the loader's search path and
  // might load some other library of that name.
  if (path.empty() || path.front() != '/') {
    return FailWith(CO_E_DLLNOTFOUND, ClassText(clsid) + " is registered with the server \"" + path +
                                          "\", which is not an absolute path");
  }
  return S_OK;
}

HResult AcquireServer(const Guid& clsid, std::shared_ptr<const LoadedServer>& server) {
  // Checked first, so a thread that has not started the runtime reads no registry and loads no
  // library.
  if (!IsApartmentStarted()) {
    return FailWith(CO_E_NOTINITIALIZED,
                    "The component runtime has not been started on this thread; call CoInitialize first");
  }
  std::string path;
  if (HResult status = FindServerPath(clsid, path); Failed(status)) return status;
  return ServerTable::Instance().Acquire(path, server);
}

HResult FactoryFromServer(const LoadedServer& server, const Guid& clsid, const Guid& iid, void** object) {
  const HResult status = server.GetClassObject(clsid, iid, object);
  if (status == CLASS_E_CLASSNOTAVAILABLE) {
    return FailWith(status, "The server library \"" + server.Path() + "\" does not provide " + ClassText(clsid));
  }
  if (Failed(status)) {
    return FailWith(status, "The server library \"" + server.Path() + "\" gave no factory for " + ClassText(clsid) +
                                ": " + StatusMessage(status));
  }
  // A server may claim success and still hand over nothing; NewInstance would then call
  // CreateInstance through a null pointer.
  if (*object == nullptr) {
    return FailWith(CO_E_ERRORINDLL,
                    "The server library \"" + server.Path() + "\" answered an empty factory for " + ClassText(clsid));
  }
  return S_OK;
}

// Keeps the message the server left for its failure, or explains it when
// the server left none.
HResult CreationFailed(HResult status, const Guid& clsid, const Guid& iid) {
  // Replaces even a message the factory left, since this one names both the class and the
  // interface.
  if (status == E_NOINTERFACE) {
    return FailWith(status, "Objects of " + ClassText(clsid) + " do not provide the interface " + GuidToString(iid));
  }
  if (BStr message = TakeErrorInfo()) {
    // TakeErrorInfo emptied the thread's slot and made this function the owner of the string.
    // SetErrorInfo stores a copy, so the taken one is freed afterwards.
    SetErrorInfo(message, SysStringLen(message));
    SysFreeString(message);
    return status;
  }
  return FailWith(status, "The factory of " + ClassText(clsid) + " failed: " + StatusMessage(status));
}

// A server that gave no factory holds nothing of the caller's: when it may
// go, it goes, so that the next request loads it afresh. One that memory ran
// out for as it loaded then serves once memory is back.
HResult FactoryOrLetGo(std::shared_ptr<const LoadedServer>& server, const Guid& clsid, const Guid& iid, void** object) {
  const HResult status = FactoryFromServer(*server, clsid, iid, object);
  if (Succeeded(status)) return status;
  // Kept only as an address to look up. The reference held here is dropped before FreeIfUnused,
  // since it would itself keep the server in use; after that the pointer may dangle and must not
  // be dereferenced.
  const LoadedServer* failed = server.get();
  server.reset();
  ServerTable::Instance().FreeIfUnused(failed);
  return status;
}

HResult NewInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** object) {
  // Declared before the factory and so destroyed after it: the factory's Release runs code inside
  // the library, which must still be held then.
  std::shared_ptr<const LoadedServer> server;
  if (HResult status = AcquireServer(clsid, server); Failed(status)) return status;
  void* raw_factory = nullptr;
  if (HResult status = FactoryOrLetGo(server, clsid, IID_IClassFactory, &raw_factory); Failed(status)) {
    return status;
  }
  HeldFactory factory(static_cast<IClassFactory*>(raw_factory));
  // Clears any older message, so that one found by CreationFailed comes from this CreateInstance
  // call.
  SetErrorInfo(nullptr, 0);
  const HResult status = factory->CreateInstance(outer, iid, object);
  if (Failed(status)) return CreationFailed(status, clsid, iid);
  if (*object == nullptr) {
    return FailWith(E_UNEXPECTED, "The factory of " + ClassText(clsid) + " answered no object");
  }
  return status;
}

// The runtime's operations answer statuses, so running out of memory while
// composing a message becomes one too.
template <class Operation>
HResult Guarded(void** object, const Guid* clsid, const Guid* iid, Operation&& operation) noexcept {
  // The answer is cleared before the identifiers are checked, so a failure found before any server
  // is called leaves the caller with null.
  if (object == nullptr) return FailWith(E_POINTER, "No place was given for the answer");
  *object = nullptr;
  if (clsid == nullptr || iid == nullptr) {
    return FailWith(E_POINTER, "No class or interface identifier was given");
  }
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    // Uses StatusText, which allocates nothing, because building a string here could throw again
    // inside a noexcept function.
    return FailWith(E_OUTOFMEMORY, StatusText(E_OUTOFMEMORY));
  }
}

}  // namespace

HResult CoGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
  return Guarded(object, clsid, iid, [&] {
    std::shared_ptr<const LoadedServer> server;
    if (HResult status = AcquireServer(*clsid, server); Failed(status)) return status;
    return FactoryOrLetGo(server, *clsid, *iid, object);
  });
}

// The requested interface applies to the object only; the factory itself is asked for as
// IID_IClassFactory.
HResult CoCreateInstance(const Guid* clsid, IUnknown* outer, const Guid* iid, void** object) {
  return Guarded(object, clsid, iid, [&] { return NewInstance(*clsid, outer, *iid, object); });
}

void CoFreeUnusedLibraries() { ServerTable::Instance().FreeUnused(); }

}  // namespace comrt
