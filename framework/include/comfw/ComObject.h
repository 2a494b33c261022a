// TComObject, the base of every creatable object, and ComObjectOf, which
// answers the base interface's three operations for its interface tables.
#pragma once

#include <comfw/ComError.h>
#include <comfw/ComPtr.h>
#include <comfw/ComServer.h>
#include <comfw/ErrorInfoSupport.h>
#include <comfw/InterfaceChain.h>
#include <comrt/Abi.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <utility>

namespace comfw {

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
  // Whether the caller runs on the thread that made the object, the one
  // that an apartment-threaded object answers on.
  bool OnItsThread() const noexcept;

 private:
  std::atomic<std::uint32_t> refs_{0};
  std::uintptr_t thread_;
};

// An object with one interface table for each of `Interface` and `Others`.
// Each table serves every identifier in its interface's chain; the base
// interface is always answered with the table of `Interface`, so that it
// names the object whatever table a query starts from. A part with a table
// of its own tells a client that those interfaces set error information.
template <class Interface, class... Others>
class ComObjectOf : public TComObject, public Interface, public Others... {
 public:
  comrt::HResult COMRT_CALL QueryInterface(const comrt::Guid& iid, void** object) final {
    return ObjQueryInterface(iid, object);
  }
  comrt::HResult ObjQueryInterface(const comrt::Guid& iid, void** object) final {
    if (IsMissing(iid)) return NoIdentifierGiven("QueryInterface", "interface", comrt::E_POINTER);
    // Asked between a failure and the reading of its message: leaves the message.
    if (iid == IID_ISupportErrorInfo && object != nullptr) return error_info_support_.Give(object);
    comrt::ClearErrorInfo();
    if (object == nullptr) return NoPlaceForResult("QueryInterface");
    *object = TableOf<Interface, Others...>(iid);
    if (*object == nullptr) return comrt::E_NOINTERFACE;
    ObjAddRef();
    return comrt::S_OK;
  }
  std::uint32_t COMRT_CALL AddRef() final { return ObjAddRef(); }
  std::uint32_t COMRT_CALL Release() final { return ObjRelease(); }

 private:
  ErrorInfoSupport<Interface, Others...> error_info_support_{*this};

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
template <class I, std::derived_from<I> T, class... Args>
ComPtr<I> MakeComObject(Args&&... args) {
  auto made = std::make_unique<T>(std::forward<Args>(args)...);
  made->Initialize();
  return ComPtr<I>::Borrow(made.release());  // its reference count owns it now
}

}  // namespace comfw
