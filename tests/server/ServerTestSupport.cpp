/*
 * Loads libraries by path to call or probe them, and reads or writes registry records through the
 * runtime, with unexpected trouble reported as failures of the running test.
 */
#include "ServerTestSupport.h"

#include <comfw/WideString.h>
#include <comrt/Apartment.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace server_test {

comrt::HResult CallEntryPoint(const std::filesystem::path& library, const char* name) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ADD_FAILURE() << "cannot load " << library << ": " << dlerror();
    return comrt::E_FAIL;
  }
  auto entry = reinterpret_cast<comrt::DllRegisterServerFn>(dlsym(handle, name));
  comrt::HResult status = comrt::E_FAIL;
  if (entry != nullptr) {
    status = entry();
  } else {
    ADD_FAILURE() << library << " has no entry point " << name;
  }
  dlclose(handle);
  return status;
}

bool IsLoaded(const std::filesystem::path& library) {
  // RTLD_NOLOAD gives a handle only if the library is already mapped. That handle still counts as
  // a reference, so it has to be closed or the probe itself would keep the library loaded.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

void RegisterClassPath(const comrt::Guid& clsid, const std::string& path) {
  const std::string key = "CLSID\\" + comrt::GuidToString(clsid) + "\\InprocServer32";
  ASSERT_EQ(comrt::RegistryWrite({{key, "", path}}), comrt::S_OK) << TakeErrorMessage();
}

std::optional<std::string> ReadRecord(const std::string& key, const std::string& name) {
  std::string data;
  const comrt::HResult status = comrt::RegistryRead(key, name, data);
  // A success code other than S_OK passes this check and still gives nullopt below; a failure code
  // gives nullopt too, but fails the test.
  EXPECT_TRUE(comrt::Succeeded(status)) << TakeErrorMessage();
  if (status != comrt::S_OK) return std::nullopt;
  return data;
}

}  // namespace server_test
