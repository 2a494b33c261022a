// Type libraries in the standard binary format ("MSFT"), as a server
// carries them in its resource TYPELIB 1. Only the library's own
// attributes are read; nothing is registered or loaded.
//
// Failures answer a status and leave a message naming the cause as the
// thread's error information (see ErrorInfo.h).
#pragma once

#include <comrt/Abi.h>

#include <cstdint>
#include <span>
#include <string>

namespace comrt {

inline constexpr HResult TYPE_E_UNSUPFORMAT = static_cast<HResult>(0x80028019);
inline constexpr HResult TYPE_E_INVDATAREAD = static_cast<HResult>(0x80028018);

enum class SysKind : std::int32_t { Win16 = 0, Win32 = 1, Mac = 2, Win64 = 3 };

struct TypeLibAttributes {
  std::string name;
  std::string help_string;  // empty when the library has none
  Guid libid{};
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
  std::uint32_t lcid = 0;
  SysKind syskind = SysKind::Win16;
  std::int32_t type_info_count = 0;
};

HResult ParseTypeLib(std::span<const std::uint8_t> data, TypeLibAttributes& attributes);

// The attributes of the type library that the library at path carries.
HResult ReadTypeLib(const std::string& library_path, TypeLibAttributes& attributes);

}  // namespace comrt
