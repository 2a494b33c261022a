// The declarations of the type library Packrill (Packrill.idl), which
// Packrill.so carries as its resource TYPELIB 1. The library describes no
// interface and no class, so its identifier and version are all there is.
#pragma once

#include <comrt/Abi.h>

inline constexpr int PackrillMajorVersion = 1;
inline constexpr int PackrillMinorVersion = 0;

inline constexpr comrt::Guid LIBID_Packrill{
    0x7856B7E4, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
