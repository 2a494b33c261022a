// The interface by which a client asks, before it reads the thread's error
// information after a failure, whether the failing interface sets it.
#pragma once

#include <comfw/ComError.h>
#include <comfw/InterfaceChain.h>
#include <comrt/Abi.h>
#include <comrt/Status.h>

namespace comfw {

inline constexpr comrt::Guid IID_ISupportErrorInfo{
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

class ISupportErrorInfo : public comrt::IUnknown {
 public:
  using Base = comrt::IUnknown;
  static constexpr const comrt::Guid& Iid = IID_ISupportErrorInfo;

  virtual comrt::HResult COMRT_CALL InterfaceSupportsErrorInfo(const comrt::Guid& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// A part of an object with a table of its own, whose base operations are the
// object's, so that the object keeps one identity and one reference count:
// yes for every interface in the chains of the object's tables.
template <class Interface, class... Others>
class ErrorInfoSupport final : public ISupportErrorInfo {
 public:
  explicit ErrorInfoSupport(Interface& owner) : owner_(owner) {}
  ErrorInfoSupport(const ErrorInfoSupport&) = delete;
  ErrorInfoSupport& operator=(const ErrorInfoSupport&) = delete;

  // The owner's answer to a query for ISupportErrorInfo.
  comrt::HResult Give(void** object) {
    *object = static_cast<ISupportErrorInfo*>(this);
    owner_.AddRef();
    return comrt::S_OK;
  }

  comrt::HResult COMRT_CALL QueryInterface(const comrt::Guid& iid, void** object) override {
    return owner_.QueryInterface(iid, object);
  }
  std::uint32_t COMRT_CALL AddRef() override { return owner_.AddRef(); }
  std::uint32_t COMRT_CALL Release() override { return owner_.Release(); }
  // Asked before the caller reads a failure's message, so it sets none of its own.
  comrt::HResult COMRT_CALL InterfaceSupportsErrorInfo(const comrt::Guid& iid) override {
    if (IsMissing(iid)) return comrt::E_INVALIDARG;
    const bool in_a_chain = ChainHasIid<Interface>(iid) || (ChainHasIid<Others>(iid) || ...);
    return iid != comrt::IID_IUnknown && in_a_chain ? comrt::S_OK : comrt::S_FALSE;
  }

 private:
  Interface& owner_;
};

}  // namespace comfw
