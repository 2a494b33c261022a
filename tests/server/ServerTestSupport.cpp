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

namespace {

std::filesystem::path MakeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "server-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  return pattern;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

ScratchRegistry::ScratchRegistry()
    : directory_(MakeScratchDirectory()), saved_registry_(Environment("COMRT_REGISTRY")) {
  setenv("COMRT_REGISTRY", (directory_ / "registry.db").c_str(), 1);
}

ScratchRegistry::~ScratchRegistry() {
  if (saved_registry_) {
    setenv("COMRT_REGISTRY", saved_registry_->c_str(), 1);
  } else {
    unsetenv("COMRT_REGISTRY");
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::filesystem::path ScratchRegistry::CopyLibrary(const std::filesystem::path& library,
                                                   const std::filesystem::path& relative) const {
  const std::filesystem::path copy = directory_ / relative;
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(library, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

ApartmentScope::ApartmentScope() { comrt::CoInitialize(); }
ApartmentScope::~ApartmentScope() { comrt::CoUninitialize(); }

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
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

void RegisterClassPath(const comrt::Guid& clsid, const std::string& path) {
  const std::string key = "CLSID\\" + comrt::GuidToString(clsid) + "\\InprocServer32";
  ASSERT_EQ(comrt::RegistryWrite({{key, "", path}}), comrt::S_OK) << TakeErrorMessage();
}

std::string TakeErrorMessage() { return comfw::WideString::Attach(comrt::TakeErrorInfo()).ToNarrow(); }

std::optional<std::string> ReadRecord(const std::string& key, const std::string& name) {
  std::string data;
  const comrt::HResult status = comrt::RegistryRead(key, name, data);
  EXPECT_TRUE(comrt::Succeeded(status)) << TakeErrorMessage();
  if (status != comrt::S_OK) return std::nullopt;
  return data;
}

}  // namespace server_test
