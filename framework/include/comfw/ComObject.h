// TComObject, the base of every creatable object, and ComObjectOf, which
// answers the base interface's three operations for one interface table.
#pragma once

#include <comfw/ComError.h>
#include <comfw/ComServer.h>
#include <comrt/Abi.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <atomic>
#include <concepts>

namespace comfw {

// Interfaces name their identifier as `Iid` and their parent as `Base`;
// the base interface ends the chain.
template <class I>
constexpr bool ChainHasIid(const comrt::Guid& iid) {
  if constexpr (std::same_as<I, comrt::IUnknown>) {
    return iid == comrt::IID_IUnknown;
  } else {
    return iid == I::Iid || ChainHasIid<typename I::Base>(iid);
  }
}

class TComObject {
 public:
  TComObject();
  TComObject(const TComObject&) = delete;
  TComObject& operator=(const TComObject&) = delete;
  virtual ~TComObject();

  // Called by the factory once the object is constructed.
  virtual void Initialize() {}

 protected:
  std::uint32_t ObjAddRef() noexcept;
  std::uint32_t ObjRelease() noexcept;

 private:
  std::atomic<std::uint32_t> refs_{0};
};

// An object whose one interface table serves every identifier in the chain
// of `Interface`, so a query for any of them yields the same reference.
template <class Interface>
class ComObjectOf : public TComObject, public Interface {
 public:
  comrt::HResult QueryInterface(const comrt::Guid& iid, void** object) final {
    comrt::ClearErrorInfo();
    if (object == nullptr) return NoPlaceForResult("QueryInterface");
    if (!ChainHasIid<Interface>(iid)) {
      *object = nullptr;
      return comrt::E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    ObjAddRef();
    return comrt::S_OK;
  }
  std::uint32_t AddRef() final { return ObjAddRef(); }
  std::uint32_t Release() final { return ObjRelease(); }
};

}  // namespace comfw
