#include "LoadedServer.h"

#include <comrt/ErrorInfo.h>

#include <comrt/Status.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace comrt::detail {

namespace {

std::string LoaderReason() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown reason";
}

// dlsym answers a data pointer; the entry points are functions.
template <class Function>
Function FindEntryPoint(void* handle, const char* name) {
  return reinterpret_cast<Function>(dlsym(handle, name));
}

std::string ModeText(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return mode;
}

// A directory that anyone may write, without the sticky bit that keeps each
// one to their own entries, lets anyone put another file in the library's place.
HResult RefuseReplaceable(const std::string& path, const std::string& file) {
  const std::string directory = std::filesystem::path(file).parent_path().string();
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || (info.st_mode & S_IWOTH) == 0 || (info.st_mode & S_ISVTX) != 0) {
    return S_OK;
  }
  return FailWith(E_ACCESSDENIED, "The server library \"" + path + "\" is not loaded: anyone may replace it in " +
                                      directory + " (mode " + ModeText(info) + ")");
}

// Code that anyone may change is no one's in particular: it is not run. Nor
// is what is no file: the loader would wait for ever to read a named pipe.
HResult CheckLibraryFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return S_OK;  // the loader tells what is wrong
  if (!S_ISREG(info.st_mode)) {
    return FailWith(CO_E_DLLNOTFOUND,
                    "The server library \"" + path + "\" could not be loaded: it is not a regular file");
  }
  if ((info.st_mode & S_IWOTH) != 0) {
    return FailWith(E_ACCESSDENIED, "The server library \"" + path + "\" is not loaded: anyone may write it (mode " +
                                        ModeText(info) + ")");
  }
  // Both where the path leads and, past any link, where the file is.
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (HResult status = RefuseReplaceable(path, path); Failed(status) || error) return status;
  return RefuseReplaceable(path, file.string());
}

}  // namespace

void LoadedServer::Closer::operator()(void* handle) const { dlclose(handle); }

LoadedServer::LoadedServer(std::string path, Handle handle, DllGetClassObjectFn get_class_object,
                           DllCanUnloadNowFn can_unload_now)
    : path_(std::move(path)),
      handle_(std::move(handle)),
      get_class_object_(get_class_object),
      can_unload_now_(can_unload_now) {}

HResult LoadedServer::Load(const std::string& path, std::unique_ptr<LoadedServer>& loaded) {
  if (HResult status = CheckLibraryFile(path); Failed(status)) return status;
  dlerror();
  errno = 0;
  Handle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) {
    // The loader's words need not say that memory ran out (it may answer
    // that no such file exists), but the error number it leaves does.
    const bool no_memory = errno == ENOMEM;
    std::string message = "The server library \"" + path + "\" could not be loaded: ";
    if (no_memory) message += "not enough memory (";
    message += LoaderReason();
    if (no_memory) message += ")";
    return FailWith(no_memory ? E_OUTOFMEMORY : CO_E_DLLNOTFOUND, message);
  }
  auto get_class_object = FindEntryPoint<DllGetClassObjectFn>(handle.get(), "DllGetClassObject");
  if (get_class_object == nullptr) {
    return FailWith(CO_E_ERRORINDLL, "The server library \"" + path + "\" has no entry point DllGetClassObject");
  }
  auto can_unload_now = FindEntryPoint<DllCanUnloadNowFn>(handle.get(), "DllCanUnloadNow");
  loaded = std::make_unique<LoadedServer>(path, std::move(handle), get_class_object, can_unload_now);
  return S_OK;
}

HResult LoadedServer::GetClassObject(const Guid& clsid, const Guid& iid, void** object) const {
  return get_class_object_(clsid, iid, object);
}

bool LoadedServer::CanUnloadNow() const { return can_unload_now_ != nullptr && can_unload_now_() == S_OK; }

}  // namespace comrt::detail
