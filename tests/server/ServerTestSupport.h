// What the server tests share: a scratch directory holding a private
// registry, the runtime started for one scope, and direct calls of a
// library's entry points.
#pragma once

#include <comrt/Abi.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server_test {

inline const std::filesystem::path kPackrill = PACKRILL_SO;
inline const std::filesystem::path kFaultServer = FAULT_SERVER_SO;
inline const std::filesystem::path kNoEntryPoint = NO_ENTRY_POINT_SO;

// A fresh directory with COMRT_REGISTRY pointed at a file inside it, both
// undone at the end of the scope.
class ScratchRegistry {
 public:
  ScratchRegistry();
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;
  ~ScratchRegistry();

  const std::filesystem::path& Directory() const { return directory_; }
  // A copy of a library at a path below the directory, folders made as needed.
  std::filesystem::path CopyLibrary(const std::filesystem::path& library,
                                    const std::filesystem::path& relative) const;

 private:
  std::filesystem::path directory_;
  std::optional<std::string> saved_registry_;
};

// The runtime started on this thread for one scope.
class ApartmentScope {
 public:
  ApartmentScope();
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;
  ~ApartmentScope();
};

// Loads the library, calls one of its status-answering entry points without
// arguments (DllRegisterServer, DllUnregisterServer, DllCanUnloadNow) and
// lets the library go again.
comrt::HResult CallEntryPoint(const std::filesystem::path& library, const char* name);

// Whether the process has the library mapped, without loading it.
bool IsLoaded(const std::filesystem::path& library);

// Registers one class by hand, as a broken or foreign server would be.
void RegisterClassPath(const comrt::Guid& clsid, const std::string& path);

// The thread's error message, taken.
std::string TakeErrorMessage();

// The value of one registry record; nullopt when it is absent.
std::optional<std::string> ReadRecord(const std::string& key, const std::string& name = "");

}  // namespace server_test
