// The packer interfaces and the identifiers of the interfaces and of the
// three strategy classes. Compiled into both the server and its clients,
// in C++ or in C (the C binding follows the C++ declarations).
#pragma once

#include <comrt/Abi.h>

#ifdef __cplusplus

#include <cstdint>

inline constexpr comrt::Guid IID_IOneDBin{0x7856B7E3, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
inline constexpr comrt::Guid IID_IOneDBin2{
    0x15B382F0, 0xF0E0, 0x11D2, {0x90, 0x8E, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
inline constexpr comrt::Guid Class_NextFit{
    0x7856B7E2, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
inline constexpr comrt::Guid Class_FirstFit{
    0xE97BFEF7, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
inline constexpr comrt::Guid Class_BestFit{
    0xE97BFEF8, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};

// How the operations' parameters cross: every operation answers a 32-bit
// status, and its results travel through its last parameters, which the
// caller provides and the callee writes only on success. A boolean result is
// one byte (C++ bool), 0 or 1. A string is a comrt::BStr: length-counted
// UTF-16 allocated by the runtime (SysAllocStringLen), its length stored just
// before its first unit, freed with SysFreeString by whoever owns it.
// A packer is apartment-threaded: it answers on the thread that made it, and
// refuses a call from any other (E_UNEXPECTED, with a message saying so)
// before touching anything; a reference may be released on any thread.
static_assert(sizeof(bool) == 1, "a boolean result crosses as one byte");

// Filling and packing, then walking the bins and their items.
class IOneDBin : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_IOneDBin;

  virtual comrt::HResult COMRT_CALL SetBinSize(std::int32_t size) = 0;
  // description: a runtime string, not a plain UTF-16 buffer (its length is
  // read from before it); null is an empty description. The callee copies
  // it; the caller keeps it and frees it.
  virtual comrt::HResult COMRT_CALL AddItems(std::int32_t quantity, comrt::BStr description, std::int32_t value) = 0;
  virtual comrt::HResult COMRT_CALL Optimize() = 0;
  // result (1 byte): 1 when the next bin is now the current one, 0 after the last.
  virtual comrt::HResult COMRT_CALL NextBin(bool* result) = 0;
  // result (1 byte): 1 when the current bin had a next item, 0 otherwise.
  // On 1, description receives a new runtime string that the caller frees,
  // and value (4 bytes, signed) the item's value; on 0 neither is written.
  virtual comrt::HResult COMRT_CALL NextItem(comrt::BStr* description, std::int32_t* value, bool* result) = 0;

 protected:
  ~IOneDBin() = default;
};

// Adds the reports on a packing.
class IOneDBin2 : public IOneDBin {
 public:
  using Base = IOneDBin;
  static constexpr const comrt::Guid& Iid = IID_IOneDBin2;

  // result: a new runtime string that the caller frees.
  virtual comrt::HResult COMRT_CALL AlgorithmName(comrt::BStr* result) = 0;
  // result (4 bytes, signed): the number of bins.
  virtual comrt::HResult COMRT_CALL BinCount(std::int32_t* result) = 0;
  // result (8 bytes, IEEE 754 double): the share of the bins' capacity left
  // empty, in percent.
  virtual comrt::HResult COMRT_CALL PercentWaste(double* result) = 0;

 protected:
  ~IOneDBin2() = default;
};

// ---- Following a packing and ending it early ----
// Packers answer a query for IID_IOneDBinProgress as well; callers that
// never ask for it see no difference. Both sides run on the caller's thread.

inline constexpr comrt::Guid IID_IPackingProgress{
    0x9287AD77, 0xD0CC, 0x4491, {0xB9, 0x39, 0x17, 0x3D, 0xCC, 0xA4, 0x78, 0xA9}};
inline constexpr comrt::Guid IID_IOneDBinProgress{
    0xE0C8A938, 0x076D, 0x48EB, {0xB3, 0x5C, 0xDF, 0x8F, 0x28, 0xBB, 0x02, 0x22}};

// What a progress sink answers to end a packing at the user's request, and
// what Optimize then returns (the platform's "operation aborted").
inline constexpr comrt::HResult PACKING_E_CANCELLED = static_cast<comrt::HResult>(0x80004004u);

// The caller's sink, told how far a packing has come.
class IPackingProgress : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_IPackingProgress;

  // Of the total items this packing places, placed are in their bins
  // (0 < placed <= total, both exact). Called from inside the packing after
  // every so many placements (65536 in Packrill) and once after the last.
  // S_OK goes on; a failure status ends the packing, PACKING_E_CANCELLED
  // when the user cancelled it. Meanwhile the packer answers BinCount,
  // PercentWaste and AlgorithmName as it stood before the packing, and
  // refuses to be walked, sized, added to or packed.
  virtual comrt::HResult COMRT_CALL Placed(std::int32_t placed, std::int32_t total) = 0;

 protected:
  ~IPackingProgress() = default;
};

// The packer's side: Optimize, telling a sink of its progress.
class IOneDBinProgress : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_IOneDBinProgress;

  // Packs as IOneDBin::Optimize does. The callee only borrows progress for
  // the call and keeps no reference once it returns; nullptr tells no one.
  // When progress answers a failure, the packing is undone, the packer left
  // as it was before the call, and that status returned, with the message
  // "Packing cancelled" for PACKING_E_CANCELLED, else the sink's own.
  virtual comrt::HResult COMRT_CALL OptimizeWithProgress(IPackingProgress* progress) = 0;

 protected:
  ~IOneDBinProgress() = default;
};

#else /* C: the same tables as structs of function pointers behind the object */

#include <stdbool.h>

_Static_assert(sizeof(bool) == 1, "a boolean result crosses as one byte");

static const Guid IID_IOneDBin = {0x7856B7E3, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
static const Guid IID_IOneDBin2 = {0x15B382F0, 0xF0E0, 0x11D2, {0x90, 0x8E, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
static const Guid Class_NextFit = {0x7856B7E2, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
static const Guid Class_FirstFit = {0xE97BFEF7, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
static const Guid Class_BestFit = {0xE97BFEF8, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};

typedef struct IOneDBin2 IOneDBin2;

/* IOneDBin's table is the first eight entries of this one, and an object
 * answers both identifiers with it, so C callers use IOneDBin2 alone. */
typedef struct IOneDBin2Vtbl {
  HResult(COMRT_CALL* QueryInterface)(IOneDBin2* self, const Guid* iid, void** object);
  uint32_t(COMRT_CALL* AddRef)(IOneDBin2* self);
  uint32_t(COMRT_CALL* Release)(IOneDBin2* self);
  HResult(COMRT_CALL* SetBinSize)(IOneDBin2* self, int32_t size);
  HResult(COMRT_CALL* AddItems)(IOneDBin2* self, int32_t quantity, BStr description, int32_t value);
  HResult(COMRT_CALL* Optimize)(IOneDBin2* self);
  HResult(COMRT_CALL* NextBin)(IOneDBin2* self, bool* result);
  HResult(COMRT_CALL* NextItem)(IOneDBin2* self, BStr* description, int32_t* value, bool* result);
  HResult(COMRT_CALL* AlgorithmName)(IOneDBin2* self, BStr* result);
  HResult(COMRT_CALL* BinCount)(IOneDBin2* self, int32_t* result);
  HResult(COMRT_CALL* PercentWaste)(IOneDBin2* self, double* result);
} IOneDBin2Vtbl;

struct IOneDBin2 {
  const IOneDBin2Vtbl* lpVtbl;
};

/* Following a packing and ending it early: a packer answers IID_IOneDBinProgress
 * with a table of its own; the caller's sink is an object of its own making. */
static const Guid IID_IPackingProgress = {0x9287AD77, 0xD0CC, 0x4491, {0xB9, 0x39, 0x17, 0x3D, 0xCC, 0xA4, 0x78, 0xA9}};
static const Guid IID_IOneDBinProgress = {0xE0C8A938, 0x076D, 0x48EB, {0xB3, 0x5C, 0xDF, 0x8F, 0x28, 0xBB, 0x02, 0x22}};
static const HResult PACKING_E_CANCELLED = (HResult)0x80004004u;

typedef struct IPackingProgress IPackingProgress;
typedef struct IPackingProgressVtbl {
  HResult(COMRT_CALL* QueryInterface)(IPackingProgress* self, const Guid* iid, void** object);
  uint32_t(COMRT_CALL* AddRef)(IPackingProgress* self);
  uint32_t(COMRT_CALL* Release)(IPackingProgress* self);
  HResult(COMRT_CALL* Placed)(IPackingProgress* self, int32_t placed, int32_t total);
} IPackingProgressVtbl;
struct IPackingProgress {
  const IPackingProgressVtbl* lpVtbl;
};

typedef struct IOneDBinProgress IOneDBinProgress;
typedef struct IOneDBinProgressVtbl {
  HResult(COMRT_CALL* QueryInterface)(IOneDBinProgress* self, const Guid* iid, void** object);
  uint32_t(COMRT_CALL* AddRef)(IOneDBinProgress* self);
  uint32_t(COMRT_CALL* Release)(IOneDBinProgress* self);
  HResult(COMRT_CALL* OptimizeWithProgress)(IOneDBinProgress* self, IPackingProgress* progress);
} IOneDBinProgressVtbl;
struct IOneDBinProgress {
  const IOneDBinProgressVtbl* lpVtbl;
};

#endif
