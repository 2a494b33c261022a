// The binary interface between modules: what crosses a library boundary.
// Only fixed-width types, pointers and status codes appear here; every
// operation of an interface returns an HResult and passes results through
// its last out-parameter.
#pragma once

#include <cstdint>

// The calling convention of interface operations and entry points: the
// system's own on 32-bit Windows, the compiler's default elsewhere. A
// function's type must carry it, so only a macro can spell it.
#if defined(_WIN32)
#define COMRT_CALL __stdcall
#else
#define COMRT_CALL
#endif

namespace comrt {

using HResult = std::int32_t;

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

// A length-counted UTF-16 string allocated by the runtime (see WideAlloc.h).
// It points at the first code unit; the length is stored just before it.
using BStr = char16_t*;

// The base interface. No virtual destructor: the table holds exactly the
// three operations, and an object is destroyed only through Release.
class IUnknown {
 public:
  virtual HResult COMRT_CALL QueryInterface(const Guid& iid, void** object) = 0;
  virtual std::uint32_t COMRT_CALL AddRef() = 0;
  virtual std::uint32_t COMRT_CALL Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HResult COMRT_CALL CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
  virtual HResult COMRT_CALL LockServer(std::int32_t lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The entry points of an in-process server, looked up by these names.
extern "C" {
using DllGetClassObjectFn = HResult(COMRT_CALL*)(const Guid& clsid, const Guid& iid, void** object);
using DllCanUnloadNowFn = HResult(COMRT_CALL*)();
using DllRegisterServerFn = HResult(COMRT_CALL*)();
using DllUnregisterServerFn = HResult(COMRT_CALL*)();
}

}  // namespace comrt
