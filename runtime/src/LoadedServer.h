// One server library loaded into this process, with its entry points.
#pragma once

#include <comrt/Abi.h>

#include <memory>
#include <string>

namespace comrt::detail {

class LoadedServer {
 public:
  // Loads the library at path and finds DllGetClassObject; on failure
  // answers CO_E_DLLNOTFOUND or CO_E_ERRORINDLL with the reason as the
  // thread's error information, or E_ACCESSDENIED for a library file that
  // others may write, which is not loaded at all.
  static HResult Load(const std::string& path, std::unique_ptr<LoadedServer>& loaded);

  struct Closer {
    void operator()(void* handle) const;
  };
  using Handle = std::unique_ptr<void, Closer>;

  LoadedServer(std::string path, Handle handle, DllGetClassObjectFn get_class_object, DllCanUnloadNowFn can_unload_now);
  LoadedServer(const LoadedServer&) = delete;
  LoadedServer& operator=(const LoadedServer&) = delete;

  const std::string& Path() const { return path_; }
  HResult GetClassObject(const Guid& clsid, const Guid& iid, void** object) const;
  // A server without DllCanUnloadNow stays loaded for the life of the process.
  bool CanUnloadNow() const;
  // Leaves the library mapped when this object goes (for the end of the
  // process, when objects of the server may still be held).
  void KeepLoaded() { handle_.release(); }

 private:
  std::string path_;
  Handle handle_;
  DllGetClassObjectFn get_class_object_;
  DllCanUnloadNowFn can_unload_now_;
};

}  // namespace comrt::detail
