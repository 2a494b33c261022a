// The class root on Windows is the system registry's HKEY_CLASSES_ROOT.
#include <comrt/ErrorInfo.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include "SystemText.h"

#include <new>

namespace comrt {

namespace {

using win32::SystemChars;
using win32::SystemMessage;

constexpr const char* kRoot = "HKEY_CLASSES_ROOT";

// Owns one registry handle and closes it when the scope ends. Copying is deleted because two
// owners would close the same handle. Out() overwrites the handle without closing it, so pass it
// to one opening call per object.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// The default value is named by a null name.
const wchar_t* ValueName(const std::u16string& name) { return name.empty() ? nullptr : SystemChars(name); }

HResult Failure(HResult status, const char* what, const std::string& key, LSTATUS error) {
  return FailWith(status, std::string("Cannot ") + what + " the registry key " + kRoot + "\\" + key + ": " +
                              SystemMessage(static_cast<DWORD>(error)));
}

// Creates the key if needed, with the missing keys above it, and sets one string value. An empty
// name writes the key's default value.
HResult WriteRecord(const RegistryRecord& record) {
  const std::u16string key = Utf8ToUtf16(record.key);
  const std::u16string name = Utf8ToUtf16(record.name);
  const std::u16string data = Utf8ToUtf16(record.data);
  OpenKey opened;
  LSTATUS error = RegCreateKeyExW(HKEY_CLASSES_ROOT, SystemChars(key), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, opened.Out(), nullptr);
  if (error == ERROR_SUCCESS) {
    // REG_SZ data is measured in bytes with its terminator: "abc" gives (3 + 1) * 2 = 8.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(char16_t));
    error =
        RegSetValueExW(opened.Get(), ValueName(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  }
  return error == ERROR_SUCCESS ? S_OK : Failure(REGDB_E_WRITEREGDB, "write", record.key, error);
}

bool KeyExists(const std::u16string& key) {
  OpenKey opened;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, SystemChars(key), 0, KEY_READ, opened.Out()) == ERROR_SUCCESS;
}

// The first key on the way down to key that does not exist yet; empty when
// the whole way does.
std::u16string FirstMissingKey(const std::u16string& key) {
  // For A\B\C the steps tried are A, A\B and A\B\C. The last comes when find returns npos and
  // substr takes the whole key, so npos is tested only after that step has been looked up.
  for (std::size_t end = key.find(u'\\');; end = key.find(u'\\', end + 1)) {
    std::u16string step = key.substr(0, end);
    if (!KeyExists(step)) return step;
    if (end == std::u16string::npos) return {};
  }
}

HResult DeleteTree(const std::string& key) {
  const LSTATUS error = RegDeleteTreeW(HKEY_CLASSES_ROOT, SystemChars(Utf8ToUtf16(key)));
  // A key that is already gone counts as removed, so deleting twice succeeds.
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) return S_OK;
  return Failure(REGDB_E_WRITEREGDB, "remove", key, error);
}

template <class Operation>
HResult Guarded(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, "Out of memory while using the registry");
  }
}

}  // namespace

HResult RegistryGetPath(TextReceiver receive, void* context) {
  return receive != nullptr ? receive(context, AsTextSpan(kRoot)) : S_OK;
}

// The system's registry has no transaction a caller can rely on everywhere,
// so a failure removes again the keys the write made; it says which key failed.
HResult RegistrySetEntries(const RegistryEntry* entries, std::uint64_t count) {
  // Null entries with a count of zero pass: the loop does not run and the result is S_OK.
  if (entries == nullptr && count > 0)
    return FailWith(E_INVALIDARG, "No registry entries were given, but a count of them");
  return Guarded([&]() -> HResult {
    std::vector<std::u16string> made;
    for (std::uint64_t i = 0; i < count; ++i) {
      const RegistryRecord record{std::string(AsView(entries[i].key)), std::string(AsView(entries[i].name)),
                                  std::string(AsView(entries[i].data))};
      // Looked up before the write, which creates the whole path and would leave nothing missing
      // to find. If only A exists, writing A\B\C records A\B, whose removal takes C with it. It is
      // recorded even if the write then fails, so a key created without its value is removed too.
      if (std::u16string missing = FirstMissingKey(Utf8ToUtf16(record.key)); !missing.empty()) {
        made.push_back(std::move(missing));
      }
      if (const HResult status = WriteRecord(record); Failed(status)) {
        // Newest first, and the results are ignored so that the status and message of the failed
        // write are what the caller gets. Values written into keys that existed before stay.
        for (auto key = made.rbegin(); key != made.rend(); ++key) RegDeleteTreeW(HKEY_CLASSES_ROOT, SystemChars(*key));
        return status;
      }
    }
    return S_OK;
  });
}

HResult RegistryDeleteKeys(const TextSpan* keys, std::uint64_t count) {
  if (keys == nullptr && count > 0) return FailWith(E_INVALIDARG, "No registry keys were given, but a count of them");
  return Guarded([&]() -> HResult {
    for (std::uint64_t i = 0; i < count; ++i) {
      // Stops at the first key that cannot be removed; those before it stay removed.
      if (const HResult status = DeleteTree(std::string(AsView(keys[i]))); Failed(status)) return status;
    }
    return S_OK;
  });
}

HResult RegistryQueryValue(TextSpan key_text, TextSpan name_text, TextReceiver receive, void* context) {
  return Guarded([&]() -> HResult {
    const std::string_view key = AsView(key_text);
    const std::u16string wide_key = Utf8ToUtf16(key);
    const std::u16string wide_name = Utf8ToUtf16(AsView(name_text));
    DWORD bytes = 0;
    // With no buffer this call only measures: bytes receives the size, terminator included, for
    // the string allocated below.
    LSTATUS error = RegGetValueW(HKEY_CLASSES_ROOT, SystemChars(wide_key), ValueName(wide_name), RRF_RT_REG_SZ, nullptr,
                                 nullptr, &bytes);
    std::u16string text(bytes / sizeof(char16_t), u'\0');
    if (error == ERROR_SUCCESS) {
      // Sets bytes again, to the size actually read, which the resize below relies on.
      error = RegGetValueW(HKEY_CLASSES_ROOT, SystemChars(wide_key), ValueName(wide_name), RRF_RT_REG_SZ, nullptr,
                           text.data(), &bytes);
    }
    // A missing key or value is an answer rather than a failure: S_FALSE, with no message set and
    // the receiver not called.
    if (error == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (error != ERROR_SUCCESS) return Failure(REGDB_E_READREGDB, "read", std::string(key), error);
    // For "abc" bytes is 8, which makes 4 units; the loop below then drops the terminator and
    // leaves 3.
    text.resize(bytes / sizeof(char16_t));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    const std::string data = Utf16ToUtf8(text);
    return receive != nullptr ? receive(context, AsTextSpan(data)) : S_OK;
  });
}

HResult RegistryEnumEntries(RegistryEntryReceiver, void*) {
  return FailWith(E_NOTIMPL, "The whole class root of the system registry is not listed here: use reg query");
}

}  // namespace comrt
