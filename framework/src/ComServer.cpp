#include <comfw/ComObjectFactory.h>
#include <comfw/ComServer.h>
#include <comrt/Status.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

namespace comfw {

namespace {

// The file of the module this code is linked into, found through the
// address of one of its own functions.
std::string ModuleFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ComServer), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  auto absolute = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string(info.dli_fname) : absolute.lexically_normal().string();
}

}  // namespace

TComServer::TComServer()
    : file_name_(ModuleFileName()), name_(std::filesystem::path(file_name_).stem().string()) {}

TComServer& ComServer() {
  static TComServer server;
  return server;
}

void TComServer::RemoveFactory(TComObjectFactory* factory) { std::erase(factories_, factory); }

TComObjectFactory* TComServer::FindFactory(const comrt::Guid& clsid) const {
  auto found = std::find_if(factories_.begin(), factories_.end(),
                            [&](const TComObjectFactory* f) { return f->ClassID() == clsid; });
  return found == factories_.end() ? nullptr : *found;
}

comrt::HResult TComServer::GetClassObject(const comrt::Guid& clsid, const comrt::Guid& iid,
                                          void** object) {
  if (object == nullptr) return comrt::E_POINTER;
  *object = nullptr;
  TComObjectFactory* factory = FindFactory(clsid);
  if (factory == nullptr) return comrt::CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(iid, object);
}

comrt::HResult TComServer::CanUnloadNow() const {
  return ObjectCount() == 0 && LockCount() == 0 ? comrt::S_OK : comrt::S_FALSE;
}

}  // namespace comfw
