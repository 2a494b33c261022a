/* The binary interface between modules: what crosses a library boundary.
 * Only fixed-width types, pointers and status codes appear here; every
 * operation of an interface returns an HResult and passes results through
 * its last out-parameter.
 *
 * The header serves C as well as C++. In C++ an interface is an abstract
 * class; in C the same table of operations is a struct of function pointers
 * that the object points to first. A reference parameter of the C++ table
 * (const Guid&) is a pointer in the C table: both pass the address. */
#pragma once

#ifdef __cplusplus
#include <cstdint>
#include <string_view>
#else
#include <stdint.h>
#include <uchar.h>
#endif

/* Brackets the runtime's exported functions: C linkage, and in C++ the
 * namespace comrt too. On Windows the system's component runtime serves C
 * programs, and the calls here are a C++ layer over it whose names are the
 * system's own: they keep C++ linkage there. */
#if defined(__cplusplus) && !defined(_WIN32)
#define COMRT_BEGIN_DECLS \
  namespace comrt {       \
  extern "C" {
#define COMRT_END_DECLS \
  }                     \
  }
#elif defined(__cplusplus)
#define COMRT_BEGIN_DECLS namespace comrt {
#define COMRT_END_DECLS }
#else
#define COMRT_BEGIN_DECLS
#define COMRT_END_DECLS
#endif

/* The runtime is built with hidden symbols; what its headers declare with
 * this is its public interface. */
#if defined(_WIN32)
#define COMRT_API
#else
#define COMRT_API __attribute__((visibility("default")))
#endif

/* The calling convention of interface operations and entry points: the
 * system's own on 32-bit Windows, the compiler's default elsewhere. A
 * function's type must carry it, so only a macro can spell it. */
#if defined(_WIN32)
#define COMRT_CALL __stdcall
#else
#define COMRT_CALL
#endif

#ifdef __cplusplus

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

// Narrow text handed to or from the runtime: UTF-8, counted in bytes, not
// necessarily terminated; null data is empty text.
struct TextSpan {
  const char* data;
  std::uint64_t size;
};

// Receives text that the runtime reads for its caller; a failure status
// stops the reading and becomes the operation's status.
using TextReceiver = HResult (*)(void* context, TextSpan text);

constexpr TextSpan AsTextSpan(std::string_view text) { return {text.data(), text.size()}; }
// Null data reads as empty text, never as a missing value.
constexpr std::string_view AsView(TextSpan text) {
  return text.data == nullptr ? std::string_view("") : std::string_view(text.data, text.size);
}

}  // namespace comrt

#else /* C */

typedef int32_t HResult;

typedef struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} Guid;

typedef char16_t* BStr;

typedef struct IUnknown IUnknown;
typedef struct IUnknownVtbl {
  HResult(COMRT_CALL* QueryInterface)(IUnknown* self, const Guid* iid, void** object);
  uint32_t(COMRT_CALL* AddRef)(IUnknown* self);
  uint32_t(COMRT_CALL* Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown {
  const IUnknownVtbl* lpVtbl;
};

typedef struct IClassFactory IClassFactory;
typedef struct IClassFactoryVtbl {
  HResult(COMRT_CALL* QueryInterface)(IClassFactory* self, const Guid* iid, void** object);
  uint32_t(COMRT_CALL* AddRef)(IClassFactory* self);
  uint32_t(COMRT_CALL* Release)(IClassFactory* self);
  HResult(COMRT_CALL* CreateInstance)(IClassFactory* self, IUnknown* outer, const Guid* iid, void** object);
  HResult(COMRT_CALL* LockServer)(IClassFactory* self, int32_t lock);
} IClassFactoryVtbl;
struct IClassFactory {
  const IClassFactoryVtbl* lpVtbl;
};

static const Guid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const Guid IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

typedef HResult(COMRT_CALL* DllGetClassObjectFn)(const Guid* clsid, const Guid* iid, void** object);
typedef HResult(COMRT_CALL* DllCanUnloadNowFn)(void);
typedef HResult(COMRT_CALL* DllRegisterServerFn)(void);
typedef HResult(COMRT_CALL* DllUnregisterServerFn)(void);

typedef struct TextSpan {
  const char* data;
  uint64_t size;
} TextSpan;

typedef HResult (*TextReceiver)(void* context, TextSpan text);

static inline int Succeeded(HResult status) { return status >= 0; }
static inline int Failed(HResult status) { return status < 0; }

#endif
