// Where the registry file lives, and making that place on first write.
#pragma once

#include "RegistryFailure.h"

#include <string>

namespace comrt::detail {

// $COMRT_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db.
// Raises a failure when neither variable is set and there is no home directory.
std::string LocateRegistry(RegistryAccess access);

// False when the file does not exist (an empty registry); raises a failure
// when its existence cannot be told.
bool RegistryFileExists(const std::string& path, RegistryAccess access);

// Creates the missing directories of the path (mode 0700) and the file
// itself (mode 0600), so that only its owner can read the registry.
void CreateRegistryFile(const std::string& path);

}  // namespace comrt::detail
