// Status codes and their readable messages.
#pragma once

#include <comrt/Abi.h>

#include <string>

namespace comrt {

constexpr HResult StatusCode(std::uint32_t bits) { return static_cast<HResult>(bits); }

inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_NOTIMPL = StatusCode(0x80004001);
inline constexpr HResult E_NOINTERFACE = StatusCode(0x80004002);
inline constexpr HResult E_POINTER = StatusCode(0x80004003);
inline constexpr HResult E_FAIL = StatusCode(0x80004005);
inline constexpr HResult E_UNEXPECTED = StatusCode(0x8000FFFF);
inline constexpr HResult E_OUTOFMEMORY = StatusCode(0x8007000E);
inline constexpr HResult E_INVALIDARG = StatusCode(0x80070057);
inline constexpr HResult E_ACCESSDENIED = StatusCode(0x80070005);
inline constexpr HResult CLASS_E_NOAGGREGATION = StatusCode(0x80040110);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = StatusCode(0x80040111);
inline constexpr HResult REGDB_E_CLASSNOTREG = StatusCode(0x80040154);
inline constexpr HResult REGDB_E_READREGDB = StatusCode(0x80040150);
inline constexpr HResult REGDB_E_WRITEREGDB = StatusCode(0x80040151);
inline constexpr HResult CO_E_NOTINITIALIZED = StatusCode(0x800401F0);
inline constexpr HResult CO_E_DLLNOTFOUND = StatusCode(0x800401F8);
inline constexpr HResult CO_E_ERRORINDLL = StatusCode(0x800401F9);
inline constexpr HResult SELFREG_E_CLASS = StatusCode(0x80040201);

constexpr bool Succeeded(HResult status) { return status >= 0; }
constexpr bool Failed(HResult status) { return status < 0; }

// A sentence that names what went wrong, for any status; unknown codes are
// shown in hexadecimal.
std::string StatusMessage(HResult status);

}  // namespace comrt
