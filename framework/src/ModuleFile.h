// The file that the module this code is linked into was loaded from.
#pragma once

#include <string>

namespace comfw::detail {

struct ModuleFile {
  std::string path;  // absolute, in the form the registry records
  std::string name;  // the file's own name without its extension
};

ModuleFile ThisModule();

}  // namespace comfw::detail
