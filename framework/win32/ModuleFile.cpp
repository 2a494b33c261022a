#include "ModuleFile.h"

#include <comrt/Utf.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace comfw::detail {

namespace {

std::string Utf8Of(const std::wstring& text) {
  return comrt::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The module's full path, however long.
std::wstring LongPath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Readers of the registry split a path at its blanks, so a path that holds
// one is recorded in its short form; the long one when there is none.
std::wstring RecordedPath(const std::wstring& path) {
  if (path.find(L' ') == std::wstring::npos) return path;
  const DWORD length = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (length == 0) return path;
  std::wstring short_path(length, L'\0');
  const DWORD written = GetShortPathNameW(path.c_str(), short_path.data(), length);
  if (written == 0 || written >= length) return path;
  short_path.resize(written);
  return short_path;
}

}  // namespace

// Found through the address of one of the module's own functions; the name
// comes from the long path, which the short form would abbreviate.
ModuleFile ThisModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ThisModule), &module)) {
    return {};
  }
  const std::wstring path = LongPath(module);
  if (path.empty()) return {};
  return {Utf8Of(RecordedPath(path)), Utf8Of(std::filesystem::path(path).stem().wstring())};
}

}  // namespace comfw::detail
