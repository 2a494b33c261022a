// The class root of the registry: keys (paths such as
// CLSID\{...}\InprocServer32) holding named string values; the default
// value has the empty name. Stored in one SQLite file per user.
//
// Failures answer a status and leave a message naming the cause as the
// thread's error information (see ErrorInfo.h).
#pragma once

#include <comrt/Abi.h>

#include <string>
#include <string_view>
#include <vector>

namespace comrt {

struct RegistryRecord {
  std::string key;
  std::string name;  // empty for the key's default value
  std::string data;
  friend bool operator==(const RegistryRecord&, const RegistryRecord&) = default;
};

// The file in use: $COMRT_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db;
// empty when neither variable is set and there is no home directory. A
// missing file is an empty registry, made on the first write, readable by
// its owner only. The file names code that is loaded and run, so it is used
// only when it and its directory belong to the running user (or root) and
// neither can be written by group or others; a symbolic link is followed and
// its target checked alike. Readers never wait for a writer.
std::string RegistryPath();

// Writes every record in one transaction: all of them or none.
HResult RegistryWrite(const std::vector<RegistryRecord>& records);

// Removes each key with everything below it, in one transaction.
HResult RegistryDeleteTrees(const std::vector<std::string>& keys);

// Reads one value into data; S_FALSE when the key or the value is absent.
HResult RegistryRead(std::string_view key, std::string_view name, std::string& data);

// Every record, ordered by key and then by value name.
HResult RegistryList(std::vector<RegistryRecord>& records);

}  // namespace comrt
