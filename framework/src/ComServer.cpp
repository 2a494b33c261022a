/*
 * Holds the module's single server: its name and file, its list of factories and the counts that
 * decide unloading. A class request is matched by identifier against the list, and the factory
 * found answers for the interface. Unloading is agreed to only when no object and no lock remains.
 */
#include <comfw/ComError.h>
#include <comfw/ComObjectFactory.h>
#include <comfw/ComServer.h>
#include <comrt/Status.h>

#include "ModuleFile.h"

#include <algorithm>
#include <new>

namespace comfw {

// Made while the module loads, where an exception would end the process.
TComServer::TComServer() {
  try {
    detail::ModuleFile module = detail::ThisModule();
    file_name_ = std::move(module.path);
    name_ = std::move(module.name);
  } catch (const std::bad_alloc&) {
    MissedForLackOfMemory();
  }
}

TComServer& ComServer() {
  // Built at the first call, so code that runs while the module loads can use it whatever the
  // order of initialization.
  static TComServer server;
  return server;
}

// Does nothing for a factory that is not in the list, such as one whose construction ran out of
// memory.
void TComServer::RemoveFactory(TComObjectFactory* factory) { std::erase(factories_, factory); }

TComObjectFactory* TComServer::FindFactory(const comrt::Guid& clsid) const {
  auto found = std::find_if(factories_.begin(), factories_.end(),
                            [&](const TComObjectFactory* f) { return f->ClassID() == clsid; });
  return found == factories_.end() ? nullptr : *found;
}

comrt::HResult TComServer::GetClassObject(const comrt::Guid& clsid, const comrt::Guid& iid, void** object) {
  ClearErrorInfo();
  if (object == nullptr) return NoPlaceForResult("DllGetClassObject");
  *object = nullptr;
  if (IsMissing(clsid)) return NoIdentifierGiven("DllGetClassObject", "class", comrt::E_INVALIDARG);
  if (IsMissing(iid)) return NoIdentifierGiven("DllGetClassObject", "interface", comrt::E_INVALIDARG);
  // Tested before the search, so that a class lost to lack of memory is not reported as one this
  // server does not have.
  if (!whole_) return NotMadeWhole("DllGetClassObject");
  TComObjectFactory* factory = FindFactory(clsid);
  if (factory == nullptr) return comrt::CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(iid, object);
}

bool TComServer::Unlock() {
  // Stops at zero: if two unlocks race for one lock, one answers true and the other false.
  std::int32_t held = locks_.load();
  while (held > 0) {
    if (locks_.compare_exchange_weak(held, held - 1)) return true;
  }
  return false;
}

comrt::HResult TComServer::CanUnloadNow() const {
  return ObjectCount() == 0 && LockCount() == 0 ? comrt::S_OK : comrt::S_FALSE;
}

}  // namespace comfw
