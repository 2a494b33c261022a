// What the server tests share besides the common test environment: the
// libraries under test and direct calls of a library's entry points.
#pragma once

#include <comrt/Abi.h>

#include "TestEnvironment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server_test {

inline const std::filesystem::path kPackrill = PACKRILL_SO;
inline const std::filesystem::path kFaultServer = FAULT_SERVER_SO;
inline const std::filesystem::path kNoEntryPoint = NO_ENTRY_POINT_SO;

using test_support::ApartmentScope;
using test_support::ScopedRegistry;
using test_support::TakeErrorMessage;

// Loads the library, calls one of its status-answering entry points without
// arguments (DllRegisterServer, DllUnregisterServer, DllCanUnloadNow) and
// lets the library go again.
comrt::HResult CallEntryPoint(const std::filesystem::path& library, const char* name);

// Whether the process has the library mapped, without loading it.
bool IsLoaded(const std::filesystem::path& library);

// Registers one class by hand, as a broken or foreign server would be.
void RegisterClassPath(const comrt::Guid& clsid, const std::string& path);

// The value of one registry record; nullopt when it is absent.
std::optional<std::string> ReadRecord(const std::string& key, const std::string& name = "");

}  // namespace server_test
