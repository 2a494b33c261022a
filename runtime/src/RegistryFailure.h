// A failure inside the registry store, raised where it is found and turned
// into a status with error information at the store's public functions.
#pragma once

#include <comrt/Abi.h>
#include <comrt/Status.h>

#include <stdexcept>
#include <string>

namespace comrt::detail {

enum class RegistryAccess { Read, Write };

constexpr HResult FailureStatus(RegistryAccess access) {
  return access == RegistryAccess::Read ? REGDB_E_READREGDB : REGDB_E_WRITEREGDB;
}

// "Cannot read the registry" / "Cannot write the registry", the start of every message.
inline std::string CannotAccess(RegistryAccess access) {
  return access == RegistryAccess::Read ? "Cannot read the registry" : "Cannot write the registry";
}

class RegistryFailure : public std::runtime_error {
 public:
  RegistryFailure(HResult status, const std::string& message) : std::runtime_error(message), status_(status) {}
  HResult Status() const noexcept { return status_; }

 private:
  HResult status_;
};

}  // namespace comrt::detail
