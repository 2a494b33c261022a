// TComObjectFactory: the class factory of one creatable class.
#pragma once

#include <comfw/ComObject.h>
#include <comfw/ComServer.h>
#include <comrt/Abi.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace comfw {

enum class Instancing { Internal, SingleInstance, MultiInstance };
enum class ThreadingModel { Single, Apartment, Free, Both, Neutral };

// The registry's word for a threading model ("Apartment", ...).
const char* ThreadingModelName(ThreadingModel model);

// Makes one new, not yet initialized object of a class.
using ComClass = std::unique_ptr<TComObject> (*)();

template <class T>
constexpr ComClass ComClassOf() {
  return [] { return std::unique_ptr<TComObject>(std::make_unique<T>()); };
}

class TComObjectFactory final : public comrt::IClassFactory {
 public:
  // Enters itself in the server's list; leaves it when destroyed. Made as
  // the module loads, where an exception would end the process: without
  // memory for its texts or its entry it marks the server as not whole.
  TComObjectFactory(TComServer& server, ComClass com_class, const comrt::Guid& class_id, std::string_view class_name,
                    std::string_view description, Instancing instancing, ThreadingModel threading_model) noexcept;
  TComObjectFactory(const TComObjectFactory&) = delete;
  TComObjectFactory& operator=(const TComObjectFactory&) = delete;
  ~TComObjectFactory();

  const comrt::Guid& ClassID() const { return class_id_; }
  const std::string& ClassName() const { return class_name_; }
  const std::string& Description() const { return description_; }
  Instancing GetInstancing() const { return instancing_; }
  ThreadingModel GetThreadingModel() const { return threading_model_; }
  // The server's name, a full stop and the class name.
  std::string ProgID() const;
  TComServer& Server() const { return server_; }

  // The factory lives as long as its module and is never destroyed through
  // Release; each reference holds the server like a lock, so that the
  // library is not unloaded under a caller that still holds its factory.
  comrt::HResult COMRT_CALL QueryInterface(const comrt::Guid& iid, void** object) override;
  std::uint32_t COMRT_CALL AddRef() override;
  std::uint32_t COMRT_CALL Release() override;
  comrt::HResult COMRT_CALL CreateInstance(comrt::IUnknown* outer, const comrt::Guid& iid, void** object) override;
  comrt::HResult COMRT_CALL LockServer(std::int32_t lock) override;

 private:
  TComServer& server_;
  ComClass com_class_;
  comrt::Guid class_id_;
  std::string class_name_;
  std::string description_;
  Instancing instancing_;
  ThreadingModel threading_model_;
  std::atomic<std::uint32_t> refs_{0};
};

}  // namespace comfw
