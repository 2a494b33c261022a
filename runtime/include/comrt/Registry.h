/* The class root of the registry: keys (paths such as
 * CLSID\{...}\InprocServer32) holding named string values; the default
 * value has the empty name. Stored in one SQLite file per user.
 *
 * Keys, names and values are UTF-8 text. Failures answer a status and leave
 * a message naming the cause as the thread's error information (see
 * ErrorInfo.h). */
#pragma once

#include <comrt/Abi.h>

#ifdef __cplusplus
namespace comrt {
#endif

typedef struct RegistryEntry {
  TextSpan key;
  TextSpan name; /* empty for the key's default value */
  TextSpan data;
} RegistryEntry;

/* Receives one entry of a listing; a failure status stops the listing. */
typedef HResult (*RegistryEntryReceiver)(void* context, const RegistryEntry* entry);

#ifdef __cplusplus
}  // namespace comrt
#endif

COMRT_BEGIN_DECLS

/* The file in use: $COMRT_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db.
 * Fails when neither variable is set and there is no home directory. A
 * missing file is an empty registry, made on the first write, readable by
 * its owner only. The file names code that is loaded and run, so it is used
 * only when it and its directory belong to the running user (or root) and
 * neither can be written by group or others; a symbolic link is followed and
 * its target checked alike. Readers never wait for a writer. */
COMRT_API HResult RegistryGetPath(TextReceiver receive, void* context);

/* Writes every entry in one transaction: all of them or none. */
COMRT_API HResult RegistrySetEntries(const RegistryEntry* entries, uint64_t count);

/* Removes each key with everything below it, in one transaction. */
COMRT_API HResult RegistryDeleteKeys(const TextSpan* keys, uint64_t count);

/* Hands one value to receive; S_FALSE, receiving nothing, when the key or
 * the value is absent. */
COMRT_API HResult RegistryQueryValue(TextSpan key, TextSpan name, TextReceiver receive, void* context);

/* Hands every entry to receive, ordered by key and then by value name. */
COMRT_API HResult RegistryEnumEntries(RegistryEntryReceiver receive, void* context);

COMRT_END_DECLS

#ifdef __cplusplus

#include <comrt/ErrorInfo.h>
#include <comrt/Receive.h>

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

// The file in use; empty when there is no place for it (the store's
// operations then say why).
inline std::string RegistryPath() {
  std::string path;
  if (Failed(RegistryGetPath(ReceiveInto<std::string>, &path))) {
    SetErrorInfo(nullptr, 0);
    return {};
  }
  return path;
}

inline HResult RegistryWrite(const std::vector<RegistryRecord>& records) {
  return WithoutThrowing([&] {
    std::vector<RegistryEntry> entries;
    entries.reserve(records.size());
    for (const RegistryRecord& record : records) {
      entries.push_back({AsTextSpan(record.key), AsTextSpan(record.name), AsTextSpan(record.data)});
    }
    return RegistrySetEntries(entries.data(), entries.size());
  });
}

inline HResult RegistryDeleteTrees(const std::vector<std::string>& keys) {
  return WithoutThrowing([&] {
    std::vector<TextSpan> spans;
    spans.reserve(keys.size());
    for (const std::string& key : keys) spans.push_back(AsTextSpan(key));
    return RegistryDeleteKeys(spans.data(), spans.size());
  });
}

// Reads one value into data; S_FALSE when the key or the value is absent,
// with data then empty here and left as it was on Windows.
inline HResult RegistryRead(std::string_view key, std::string_view name, std::string& data) {
  std::string read;
  const HResult status = RegistryQueryValue(AsTextSpan(key), AsTextSpan(name), ReceiveInto<std::string>, &read);
#ifndef _WIN32
  if (status == S_FALSE) data.clear();
#endif
  if (status == S_OK) data = std::move(read);
  return status;
}

// Every record, ordered by key and then by value name; none on failure.
inline HResult RegistryList(std::vector<RegistryRecord>& records) {
  records.clear();
  auto append = [](void* context, const RegistryEntry* entry) noexcept {
    return WithoutThrowing([&] {
      static_cast<std::vector<RegistryRecord>*>(context)->push_back(
          {std::string(AsView(entry->key)), std::string(AsView(entry->name)), std::string(AsView(entry->data))});
      return S_OK;
    });
  };
  std::vector<RegistryRecord> read;
  const HResult status = RegistryEnumEntries(append, &read);
  if (Succeeded(status)) records = std::move(read);
  return status;
}

}  // namespace comrt

#endif
