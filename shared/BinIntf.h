// The packer interfaces and the identifiers of the interfaces and of the
// three strategy classes. Compiled into both the server and its clients.
#pragma once

#include <comrt/Abi.h>

#include <cstdint>

inline constexpr comrt::Guid IID_IOneDBin{
    0x7856B7E3, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
inline constexpr comrt::Guid IID_IOneDBin2{
    0x15B382F0, 0xF0E0, 0x11D2, {0x90, 0x8E, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
inline constexpr comrt::Guid Class_NextFit{
    0x7856B7E2, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
inline constexpr comrt::Guid Class_FirstFit{
    0xE97BFEF7, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
inline constexpr comrt::Guid Class_BestFit{
    0xE97BFEF8, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};

// Filling and packing, then walking the bins and their items.
class IOneDBin : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_IOneDBin;

  virtual comrt::HResult SetBinSize(std::int32_t size) = 0;
  // The callee copies the description; the caller keeps it.
  virtual comrt::HResult AddItems(std::int32_t quantity, const char16_t* description,
                                  std::int32_t value) = 0;
  virtual comrt::HResult Optimize() = 0;
  virtual comrt::HResult NextBin(bool* result) = 0;
  // On true the callee writes a new string into description; the caller frees it.
  virtual comrt::HResult NextItem(comrt::BStr* description, std::int32_t* value,
                                  bool* result) = 0;

 protected:
  ~IOneDBin() = default;
};

// Adds the reports on a packing.
class IOneDBin2 : public IOneDBin {
 public:
  using Base = IOneDBin;
  static constexpr const comrt::Guid& Iid = IID_IOneDBin2;

  virtual comrt::HResult AlgorithmName(comrt::BStr* result) = 0;
  virtual comrt::HResult BinCount(std::int32_t* result) = 0;
  virtual comrt::HResult PercentWaste(double* result) = 0;

 protected:
  ~IOneDBin2() = default;
};
