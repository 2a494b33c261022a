// TComObject, the base of every creatable object, and ComObjectOf, which
// answers the base interface's three operations for its interface tables.
#pragma once

#include <comfw/ComError.h>
#include <comfw/ComPtr.h>
#include <comfw/ComServer.h>
#include <comrt/Abi.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <atomic>
#include <concepts>
#include <memory>
#include <utility>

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
  // The query of whichever interface the object is reached through.
  virtual comrt::HResult ObjQueryInterface(const comrt::Guid& iid, void** object) = 0;

 protected:
  std::uint32_t ObjAddRef() noexcept;
  std::uint32_t ObjRelease() noexcept;

 private:
  std::atomic<std::uint32_t> refs_{0};
};

// An object with one interface table for each of `Interface` and `Others`.
// Each table serves every identifier in its interface's chain; the base
// interface is always answered with the table of `Interface`, so that it
// names the object whatever table a query starts from.
template <class Interface, class... Others>
class ComObjectOf : public TComObject, public Interface, public Others... {
 public:
  comrt::HResult QueryInterface(const comrt::Guid& iid, void** object) final {
    return ObjQueryInterface(iid, object);
  }
  comrt::HResult ObjQueryInterface(const comrt::Guid& iid, void** object) final {
    comrt::ClearErrorInfo();
    if (object == nullptr) return NoPlaceForResult("QueryInterface");
    *object = TableOf<Interface, Others...>(iid);
    if (*object == nullptr) return comrt::E_NOINTERFACE;
    ObjAddRef();
    return comrt::S_OK;
  }
  std::uint32_t AddRef() final { return ObjAddRef(); }
  std::uint32_t Release() final { return ObjRelease(); }

 private:
  template <class First, class... Rest>
  void* TableOf(const comrt::Guid& iid) {
    if (ChainHasIid<First>(iid)) return static_cast<First*>(this);
    if constexpr (sizeof...(Rest) > 0) {
      return TableOf<Rest...>(iid);
    } else {
      return nullptr;
    }
  }
};

// An object made directly, not by a factory, held by the one reference
// answered: for objects a module hands to others, such as callbacks.
template <class I, class T, class... Args>
  requires std::derived_from<T, I>
ComPtr<I> MakeComObject(Args&&... args) {
  auto made = std::make_unique<T>(std::forward<Args>(args)...);
  made->Initialize();
  return ComPtr<I>::Borrow(made.release());  // its reference count owns it now
}

}  // namespace comfw
