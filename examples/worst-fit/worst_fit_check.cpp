// Creates Worst Fit by its class identifier through the registry, packs two
// worked examples and prints them; then, with every object released, checks
// that the server says it may be unloaded and that the runtime unloads it.
// Exit status 0, or 1 with the reason on standard error.
#include "WorstFitIntf.h"

#include <OneDBin2Ptr.h>
#include <comfw/ComError.h>
#include <comfw/CreateComObject.h>
#include <comrt/Apartment.h>
#include <comrt/Creation.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <dlfcn.h>

#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

struct Apartment {
  Apartment() { comfw::OleCheck(comrt::CoInitialize()); }
  ~Apartment() { comrt::CoUninitialize(); }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
};

// "Worst Fit, 2 bins: {7} {5, 2}"
std::string Pack(std::int32_t bin_size, std::initializer_list<std::int32_t> values) {
  OneDBin2Ptr packer = OneDBin2Ptr::Cast(comfw::CreateComObject(Class_WorstFit));
  packer.SetBinSize(bin_size);
  for (std::int32_t value : values) packer.AddItems(1, comfw::WideString(std::string_view("item")), value);
  packer.Optimize();
  std::string text = packer.AlgorithmName().ToNarrow() + ", " + std::to_string(packer.BinCount()) + " bins:";
  comfw::WideString description;
  std::int32_t value = 0;
  while (packer.NextBin()) {
    text += " {";
    for (const char* separator = ""; packer.NextItem(description, value); separator = ", ") {
      text += separator + std::to_string(value);
    }
    text += "}";
  }
  return text;
}

std::string ServerPath() {
  std::string path;
  const std::string key = "CLSID\\" + comrt::GuidToString(Class_WorstFit) + "\\InprocServer32";
  if (comrt::RegistryRead(key, "", path) != comrt::S_OK) throw std::runtime_error("Worst Fit is not registered");
  return path;
}

// The server as the runtime loaded it; null when it is not loaded.
void* LoadedServer(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); }

void CheckUnloading(const std::string& path) {
  void* server = LoadedServer(path);
  if (server == nullptr) throw std::runtime_error("The server is not loaded after creating its objects");
  auto can_unload_now = reinterpret_cast<comrt::DllCanUnloadNowFn>(dlsym(server, "DllCanUnloadNow"));
  const bool may_unload = can_unload_now != nullptr && can_unload_now() == comrt::S_OK;
  dlclose(server);
  if (!may_unload) throw std::runtime_error("DllCanUnloadNow says no with every object released");
  std::cout << "live objects: 0, DllCanUnloadNow: yes\n";
  comrt::CoFreeUnusedLibraries();
  if (void* left = LoadedServer(path)) {
    dlclose(left);
    throw std::runtime_error("The runtime kept the server loaded");
  }
  std::cout << "server unloaded\n";
}

}  // namespace

int main() {
  try {
    Apartment apartment;
    std::cout << Pack(1000, {500, 700, 200}) << '\n' << Pack(10, {7, 5, 2}) << '\n';
    CheckUnloading(ServerPath());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "worst_fit_check: " << e.what() << '\n';
    return 1;
  }
}
