/* Resources: data embedded in a library's file at build time, found by a
 * type name and a number. Resource (TYPE, N) is the ELF section
 * ".comrt.res.TYPE.N" of the library; it is read from the file, so the
 * library need not be loaded.
 *
 * Failures answer a status and leave a message naming the cause as the
 * thread's error information (see ErrorInfo.h). */
#pragma once

#include <comrt/Abi.h>

COMRT_BEGIN_DECLS

/* Hands the bytes of resource (type, number) of the library at
 * library_path to receive, in one piece. Any failure to read it (the file
 * cannot be read, is no ELF file, or lacks the resource) answers
 * E_RESOURCE_NOT_FOUND with a message that tells which. */
COMRT_API HResult ResourceRead(const char* library_path, const char* type, int32_t number, TextReceiver receive,
                               void* context);

COMRT_END_DECLS

#ifdef __cplusplus

#include <comrt/Receive.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace comrt {

inline constexpr HResult E_RESOURCE_NOT_FOUND = static_cast<HResult>(0x80070715);

inline std::string ResourceSectionName(std::string_view type, int number) {
  return ".comrt.res." + std::string(type) + "." + std::to_string(number);
}

inline HResult ReadResource(const std::string& library_path, std::string_view type, int number,
                            std::vector<std::uint8_t>& data) {
  return WithoutThrowing([&] {
    return ResourceRead(library_path.c_str(), std::string(type).c_str(), number, ReceiveInto<std::vector<std::uint8_t>>,
                        &data);
  });
}

}  // namespace comrt

#else

static const HResult E_RESOURCE_NOT_FOUND = (HResult)0x80070715u;

#endif
