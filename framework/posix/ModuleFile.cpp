#include "ModuleFile.h"

#include <dlfcn.h>

#include <filesystem>

namespace comfw::detail {

// Found through the address of one of the module's own functions.
ModuleFile ThisModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModule), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  auto absolute = std::filesystem::absolute(info.dli_fname, error);
  std::string path = error ? std::string(info.dli_fname) : absolute.lexically_normal().string();
  return {path, std::filesystem::path(path).stem().string()};
}

}  // namespace comfw::detail
