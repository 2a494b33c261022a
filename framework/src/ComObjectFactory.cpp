/*
 * Makes objects of one class on request, and reports to the server what is held through it. A
 * factory enters the server's list when constructed and leaves it when destroyed; its own
 * reference count never deletes it. CreateInstance constructs an object, initializes it and then
 * queries it for the interface asked for, in that order.
 */
#include <comfw/ComError.h>
#include <comfw/ComObjectFactory.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <algorithm>
#include <new>

namespace comfw {

const char* ThreadingModelName(ThreadingModel model) {
  switch (model) {
    case ThreadingModel::Single: return "Single";
    case ThreadingModel::Apartment: return "Apartment";
    case ThreadingModel::Free: return "Free";
    case ThreadingModel::Both: return "Both";
    case ThreadingModel::Neutral: return "Neutral";
  }
  return "";
}

TComObjectFactory::TComObjectFactory(TComServer& server, ComClass com_class, const comrt::Guid& class_id,
                                     std::string_view class_name, std::string_view description, Instancing instancing,
                                     ThreadingModel threading_model) noexcept
    : server_(server),
      com_class_(com_class),
      class_id_(class_id),
      instancing_(instancing),
      threading_model_(threading_model) {
  // The constructor is noexcept, so lack of memory is reported to the server instead of thrown.
  // The strings are copied before AddFactory, so a factory without its names never enters the
  // list.
  try {
    class_name_ = class_name;
    description_ = description;
    server_.AddFactory(this);
  } catch (const std::bad_alloc&) {
    server_.MissedForLackOfMemory();
  }
}

TComObjectFactory::~TComObjectFactory() { server_.RemoveFactory(this); }

// A server named Depot with a class named Crate gives Depot.Crate.
std::string TComObjectFactory::ProgID() const { return server_.ServerName() + "." + class_name_; }

// Each operation clears the thread's error information on entry, so that a
// refusal never reports an earlier failure's message.
comrt::HResult TComObjectFactory::QueryInterface(const comrt::Guid& iid, void** object) {
  ClearErrorInfo();
  if (object == nullptr) return NoPlaceForResult("QueryInterface");
  *object = nullptr;
  if (IsMissing(iid)) return NoIdentifierGiven("QueryInterface", "interface", comrt::E_POINTER);
  if (iid != comrt::IID_IUnknown && iid != comrt::IID_IClassFactory) return comrt::E_NOINTERFACE;
  *object = static_cast<comrt::IClassFactory*>(this);
  AddRef();
  return comrt::S_OK;
}

std::uint32_t TComObjectFactory::AddRef() {
  // The server is told before the count rises here, and in Release after it falls, so its tally
  // does not drop below the references held.
  server_.CountFactoryReference(+1);
  return ++refs_;
}

// A release past the last reference is the caller's fault; it is ignored,
// so that it cannot cancel another's lock and let the server unload.
std::uint32_t TComObjectFactory::Release() {
  std::uint32_t held = refs_.load();
  // A failed exchange reloads held and the test runs again. If two releases race at a count of 1,
  // one takes it to 0 and tells the server; the other sees 0 and changes nothing.
  while (held > 0) {
    if (refs_.compare_exchange_weak(held, held - 1)) {
      server_.CountFactoryReference(-1);
      return held - 1;
    }
  }
  return 0;
}

comrt::HResult TComObjectFactory::CreateInstance(comrt::IUnknown* outer, const comrt::Guid& iid, void** object) {
  ClearErrorInfo();
  if (object == nullptr) return NoPlaceForResult("CreateInstance");
  *object = nullptr;
  if (IsMissing(iid)) return NoIdentifierGiven("CreateInstance", "interface", comrt::E_INVALIDARG);
  // An outer object asks for aggregation, which this factory refuses for every class.
  if (outer != nullptr) return comrt::CLASS_E_NOAGGREGATION;
  return SafeCall([&] {
    std::unique_ptr<TComObject> made = com_class_();
    made->Initialize();
    // The first query takes the first reference; until then the object is ours.
    comrt::HResult status = made->ObjQueryInterface(iid, object);
    // Leaving by exception lets the unique_ptr delete the object, which the caller never received.
    if (comrt::Failed(status)) throw ComError(status);
    // From here the caller's reference owns the object; without this the unique_ptr would delete
    // it as well.
    static_cast<void>(made.release());
  });
}

comrt::HResult TComObjectFactory::LockServer(std::int32_t lock) {
  ClearErrorInfo();
  if (lock) {
    server_.Lock();
  } else if (!server_.Unlock()) {
    return comrt::FailWith(comrt::E_UNEXPECTED, "LockServer: the server holds no lock to give back");
  }
  return comrt::S_OK;
}

}  // namespace comfw
