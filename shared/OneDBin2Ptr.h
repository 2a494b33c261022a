// The caller's side of IOneDBin2: a reference to a packer whose operations
// return plain results and raise ComError on failure. The packer may be
// anyone's: an exception it lets out, a boolean byte other than 0 and 1 and
// a waste that is no finite number become ComErrors too.
#pragma once

#include "BinIntf.h"

#include <comfw/ComError.h>
#include <comfw/ComPtr.h>
#include <comfw/InterfaceCast.h>
#include <comfw/WideString.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

class OneDBin2Ptr {
 public:
  // The status of a packer that misbehaved: E_UNEXPECTED, spelled by its
  // value, since <windows.h> makes the name a macro wherever it comes first.
  static constexpr comrt::HResult kMisbehaved = comrt::StatusCode(0x8000FFFF);

  OneDBin2Ptr() = default;
  explicit OneDBin2Ptr(comfw::ComPtr<IOneDBin2> packer) : p_(std::move(packer)) {}
  // Casts an object to IOneDBin2, raising EIntfCastError when it is no packer.
  template <class From>
  static OneDBin2Ptr Cast(const comfw::ComPtr<From>& object) {
    return OneDBin2Ptr(comfw::InterfaceCast<IOneDBin2>(object));
  }

  void SetBinSize(std::int32_t size) {
    Check([&] { return p_->SetBinSize(size); });
  }
  void AddItems(std::int32_t quantity, const comfw::WideString& description, std::int32_t value) {
    Check([&] { return p_->AddItems(quantity, description.Get(), value); });
  }
  void Optimize() {
    Check([&] { return p_->Optimize(); });
  }
  bool NextBin() {
    Flag result;
    Check([&] { return p_->NextBin(result.Out()); });
    return result.Value();
  }
  bool NextItem(comfw::WideString& description, std::int32_t& value) {
    Flag result;
    comrt::BStr written = nullptr;
    Check([&] { return p_->NextItem(&written, &value, result.Out()); });
    if (result.Value()) description = comfw::WideString::Attach(written);
    return result.Value();
  }
  comfw::WideString AlgorithmName() {
    comfw::WideString name;
    Check([&] { return p_->AlgorithmName(name.Out()); });
    return name;
  }
  std::int32_t BinCount() {
    std::int32_t count = 0;
    Check([&] { return p_->BinCount(&count); });
    return count;
  }
  double PercentWaste() {
    double waste = 0;
    Check([&] { return p_->PercentWaste(&waste); });
    if (!std::isfinite(waste)) throw comfw::ComError(kMisbehaved, "it answered a waste that is no number");
    return waste;
  }

  const comfw::ComPtr<IOneDBin2>& Interface() const { return p_; }
  explicit operator bool() const { return static_cast<bool>(p_); }
  void Reset() { p_.Reset(); }

 private:
  // A boolean result read as the byte written: a bool holding another byte
  // than 0 or 1 is undefined to read, so its byte is copied out and any but
  // 0 taken as true.
  class Flag {
   public:
    bool* Out() { return &written_; }
    bool Value() const {
      std::uint8_t byte = 0;
      std::memcpy(&byte, &written_, sizeof byte);
      return byte != 0;
    }

   private:
    bool written_ = false;
  };

  template <class Call>
  static void Check(Call&& call) {
    comrt::HResult status;
    try {
      status = call();
    } catch (const std::exception& error) {
      status = comrt::FailWith(kMisbehaved, std::string("it let an exception out: ") + error.what());
    } catch (...) {
      status = comrt::FailWith(kMisbehaved, "it let an exception out");
    }
    comfw::OleCheck(status);
  }

  comfw::ComPtr<IOneDBin2> p_;
};
