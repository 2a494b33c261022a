// Whether the registry's file may be used. It names code that the runtime
// loads and runs, so it counts only when it is the running user's own: the
// file and its directory belong to that user (or to root) and neither can be
// written by group or others.
#pragma once

#include "RegistryFailure.h"

#include <optional>
#include <string>

namespace comrt::detail {

// The file to open for the registry at path: path itself, or the target of
// the symbolic link at path; nothing when no file is there (an empty
// registry). Raises a failure naming the file and the problem when it is not
// to be trusted, when a link leads nowhere, or when the path names no regular
// file. The checks go through descriptors, so that the file checked is the
// one in the directory checked.
std::optional<std::string> TrustedRegistryFile(const std::string& path, RegistryAccess access);

// Raises a failure, naming the registry at path, unless the existing
// directory may hold it.
void CheckRegistryDirectory(const std::string& path, const std::string& directory, RegistryAccess access);

}  // namespace comrt::detail
