// Resources: data embedded in a library's file at build time, found by a
// type name and a number. Resource (TYPE, N) is the ELF section
// ".comrt.res.TYPE.N" of the library; it is read from the file, so the
// library need not be loaded.
//
// Failures answer a status and leave a message naming the cause as the
// thread's error information (see ErrorInfo.h).
#pragma once

#include <comrt/Abi.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace comrt {

// Any failure to read a resource: the file cannot be read, is no ELF file,
// or lacks the resource; the message tells which.
inline constexpr HResult E_RESOURCE_NOT_FOUND = static_cast<HResult>(0x80070715);

std::string ResourceSectionName(std::string_view type, int number);

HResult ReadResource(const std::string& library_path, std::string_view type, int number,
                     std::vector<std::uint8_t>& data);

}  // namespace comrt
