// The caller's side of IOneDBin2: a reference to a packer whose operations
// return plain results and raise ComError on failure.
#pragma once

#include "BinIntf.h"

#include <comfw/ComError.h>
#include <comfw/ComPtr.h>
#include <comfw/InterfaceCast.h>
#include <comfw/WideString.h>

#include <string>

class OneDBin2Ptr {
 public:
  OneDBin2Ptr() = default;
  explicit OneDBin2Ptr(comfw::ComPtr<IOneDBin2> packer) : p_(std::move(packer)) {}
  // Casts an object to IOneDBin2, raising EIntfCastError when it is no packer.
  template <class From>
  static OneDBin2Ptr Cast(const comfw::ComPtr<From>& object) {
    return OneDBin2Ptr(comfw::InterfaceCast<IOneDBin2>(object));
  }

  void SetBinSize(std::int32_t size) { comfw::OleCheck(p_->SetBinSize(size)); }
  void AddItems(std::int32_t quantity, const comfw::WideString& description, std::int32_t value) {
    comfw::OleCheck(p_->AddItems(quantity, description.Get(), value));
  }
  void Optimize() { comfw::OleCheck(p_->Optimize()); }
  bool NextBin() {
    bool result = false;
    comfw::OleCheck(p_->NextBin(&result));
    return result;
  }
  bool NextItem(comfw::WideString& description, std::int32_t& value) {
    bool result = false;
    comrt::BStr written = nullptr;
    comfw::OleCheck(p_->NextItem(&written, &value, &result));
    if (result) description = comfw::WideString::Attach(written);
    return result;
  }
  comfw::WideString AlgorithmName() {
    comfw::WideString name;
    comfw::OleCheck(p_->AlgorithmName(name.Out()));
    return name;
  }
  std::int32_t BinCount() {
    std::int32_t count = 0;
    comfw::OleCheck(p_->BinCount(&count));
    return count;
  }
  double PercentWaste() {
    double waste = 0;
    comfw::OleCheck(p_->PercentWaste(&waste));
    return waste;
  }

  const comfw::ComPtr<IOneDBin2>& Interface() const { return p_; }
  explicit operator bool() const { return static_cast<bool>(p_); }
  void Reset() { p_.Reset(); }

 private:
  comfw::ComPtr<IOneDBin2> p_;
};
