// Packrill as any client of the system sees it: the packer interfaces and
// the identifiers, declared with the system's own types alone.
#pragma once

#include <objbase.h>

// {7856B7E3-EF75-11D2-B3AB-0040F67455FE}
inline constexpr IID kIidOneDBin{0x7856B7E3, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
// {15B382F0-F0E0-11D2-908E-0040F6741DE2}
inline constexpr IID kIidOneDBin2{0x15B382F0, 0xF0E0, 0x11D2, {0x90, 0x8E, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
inline constexpr CLSID kClassNextFit{0x7856B7E2, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};
inline constexpr CLSID kClassFirstFit{0xE97BFEF7, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
inline constexpr CLSID kClassBestFit{0xE97BFEF8, 0xF664, 0x11D2, {0x90, 0x99, 0x00, 0x40, 0xF6, 0x74, 0x1D, 0xE2}};
// {7856B7E4-EF75-11D2-B3AB-0040F67455FE}
inline constexpr GUID kLibidPackrill{0x7856B7E4, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};

struct IOneDBin : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetBinSize(LONG size) = 0;
  // The callee copies the description; the caller keeps and frees it.
  virtual HRESULT STDMETHODCALLTYPE AddItems(LONG quantity, BSTR description, LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Optimize() = 0;
  virtual HRESULT STDMETHODCALLTYPE NextBin(bool* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE NextItem(BSTR* description, LONG* value, bool* result) = 0;
};

struct IOneDBin2 : IOneDBin {
  virtual HRESULT STDMETHODCALLTYPE AlgorithmName(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE BinCount(LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE PercentWaste(double* result) = 0;
};
