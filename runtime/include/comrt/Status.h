/* Status codes, and in C++ their readable messages. */
#pragma once

#include <comrt/Abi.h>

#ifdef __cplusplus

#include <cstdio>
#include <string>
#include <string_view>

namespace comrt {

// Turns the usual hexadecimal form of a status into the signed HResult. Patterns from 0x80000000
// up come out negative, which Succeeded and Failed rely on: 0x80004005 becomes -2147467259.
constexpr HResult StatusCode(std::uint32_t bits) { return static_cast<HResult>(bits); }

inline constexpr HResult S_OK = 0;
// A success code despite its name: Failed(S_FALSE) is false, so a caller that cares about the
// negative answer has to compare with S_FALSE itself, as RegistryRead does.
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

// The sign alone decides, so a status this header does not list, such as one a server made up, is
// still sorted correctly.
constexpr bool Succeeded(HResult status) { return status >= 0; }
constexpr bool Failed(HResult status) { return status < 0; }

// The sentence that names a status the runtime knows, empty for any other.
// It needs no memory, so a failure for lack of it can still be named.
constexpr std::string_view StatusText(HResult status) noexcept {
  // The views point at string literals and so stay valid for the whole run. The sentences carry no
  // full stop, which lets callers place them after a colon in a longer message. A constant added
  // above needs a case here too, or it is reported by number only.
  switch (status) {
    case S_OK: return "The operation completed successfully";
    case S_FALSE: return "The operation completed with a negative answer";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "Interface not supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_OUTOFMEMORY: return "Not enough memory to complete this operation";
    case E_INVALIDARG: return "The parameter is incorrect";
    case E_ACCESSDENIED: return "Access is denied";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE: return "The server does not provide this class";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case REGDB_E_READREGDB: return "Could not read the registry";
    case REGDB_E_WRITEREGDB: return "Could not write to the registry";
    case CO_E_NOTINITIALIZED: return "The component runtime has not been started on this thread";
    case CO_E_DLLNOTFOUND: return "The server library could not be loaded";
    case CO_E_ERRORINDLL: return "The server library has an invalid entry point";
    case SELFREG_E_CLASS: return "The server could not register its classes";
    default: return {};
  }
}

// A sentence that names what went wrong, for any status; unknown codes are
// shown in hexadecimal. Inline: the text never crosses the library boundary.
inline std::string StatusMessage(HResult status) {
  // The copy into a std::string may need memory and throw, so a path that handles std::bad_alloc
  // uses StatusText instead.
  if (const std::string_view text = StatusText(status); !text.empty()) return std::string(text);
  char text[64];
  // The cast prints the bit pattern rather than a negative number, padded to eight digits:
  // 0x80028018 gives "Error 0x80028018", and 5 gives "Error 0x00000005".
  std::snprintf(text, sizeof text, "Error 0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace comrt

#else /* C */

// The C++ values again for C callers, who have no StatusCode; a value changed in one list must
// change in the other. This list is shorter: E_ACCESSDENIED, for one, has no name here.
static const HResult S_OK = 0;
static const HResult S_FALSE = 1;
static const HResult E_NOTIMPL = (HResult)0x80004001u;
static const HResult E_NOINTERFACE = (HResult)0x80004002u;
static const HResult E_POINTER = (HResult)0x80004003u;
static const HResult E_FAIL = (HResult)0x80004005u;
static const HResult E_UNEXPECTED = (HResult)0x8000FFFFu;
static const HResult E_OUTOFMEMORY = (HResult)0x8007000Eu;
static const HResult E_INVALIDARG = (HResult)0x80070057u;
static const HResult CLASS_E_CLASSNOTAVAILABLE = (HResult)0x80040111u;
static const HResult REGDB_E_CLASSNOTREG = (HResult)0x80040154u;
static const HResult CO_E_NOTINITIALIZED = (HResult)0x800401F0u;

#endif
