/* Type libraries in the standard binary format ("MSFT"), as a server
 * carries them in its resource TYPELIB 1. Only the library's own
 * attributes are read; nothing is registered or loaded.
 *
 * Failures answer a status and leave a message naming the cause as the
 * thread's error information (see ErrorInfo.h). */
#pragma once

#include <comrt/Abi.h>

#ifdef __cplusplus
namespace comrt {
#endif

/* The attributes as they cross the library boundary: the two texts are
 * strings the runtime allocates and the caller frees with SysFreeString. */
typedef struct TypeLibAttr {
  BStr name;
  BStr help_string; /* null when the library has none */
  Guid libid;
  uint16_t major_version;
  uint16_t minor_version;
  uint32_t lcid;
  int32_t syskind; /* 0 Win16, 1 Win32, 2 Mac, 3 Win64 */
  int32_t type_info_count;
} TypeLibAttr;

#ifdef __cplusplus
}  // namespace comrt
#endif

COMRT_BEGIN_DECLS

/* Reads the attributes of a type library of size bytes at data. */
COMRT_API HResult TypeLibParse(const uint8_t* data, uint64_t size, TypeLibAttr* attributes);

/* The attributes of the type library that the library at library_path carries. */
COMRT_API HResult TypeLibRead(const char* library_path, TypeLibAttr* attributes);

COMRT_END_DECLS

#ifdef __cplusplus

#include <comrt/Receive.h>
#include <comrt/Utf.h>
#include <comrt/WideAlloc.h>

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

namespace typelib_detail {

// Takes the attributes over from the runtime's form, freeing its strings.
inline HResult Adopt(HResult status, TypeLibAttr& read, TypeLibAttributes& attributes) {
  struct Freer {
    TypeLibAttr& read;
    ~Freer() {
      SysFreeString(read.name);
      SysFreeString(read.help_string);
    }
  } freer{read};
  if (Failed(status)) return status;
  return WithoutThrowing([&] {
    attributes.name = Utf16ToUtf8({read.name, SysStringLen(read.name)});
    attributes.help_string = Utf16ToUtf8({read.help_string, SysStringLen(read.help_string)});
    attributes.libid = read.libid;
    attributes.major_version = read.major_version;
    attributes.minor_version = read.minor_version;
    attributes.lcid = read.lcid;
    attributes.syskind = static_cast<SysKind>(read.syskind);
    attributes.type_info_count = read.type_info_count;
    return status;
  });
}

}  // namespace typelib_detail

inline HResult ParseTypeLib(std::span<const std::uint8_t> data, TypeLibAttributes& attributes) {
  TypeLibAttr read{};
  return typelib_detail::Adopt(TypeLibParse(data.data(), data.size(), &read), read, attributes);
}

inline HResult ReadTypeLib(const std::string& library_path, TypeLibAttributes& attributes) {
  TypeLibAttr read{};
  return typelib_detail::Adopt(TypeLibRead(library_path.c_str(), &read), read, attributes);
}

}  // namespace comrt

#endif

#ifndef __cplusplus
static const HResult TYPE_E_UNSUPFORMAT = (HResult)0x80028019u;
static const HResult TYPE_E_INVDATAREAD = (HResult)0x80028018u;
#endif
