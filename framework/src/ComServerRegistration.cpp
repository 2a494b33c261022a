// Registration of the module's classes: the records by which the runtime
// finds each class's server library.
#include <comfw/ComError.h>
#include <comfw/ComObjectFactory.h>
#include <comfw/ComServer.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <string>
#include <vector>

namespace comfw {

namespace {

std::string ClassKey(const TComObjectFactory& factory) { return "CLSID\\" + comrt::GuidToString(factory.ClassID()); }

// Internal classes are made by the module itself, never by identifier.
bool IsRegistered(const TComObjectFactory& factory) { return factory.GetInstancing() != Instancing::Internal; }

void AppendClassRecords(const TComObjectFactory& factory, const std::string& library,
                        std::vector<comrt::RegistryRecord>& records) {
  const std::string class_key = ClassKey(factory);
  const std::string server_key = class_key + "\\InprocServer32";
  records.push_back({class_key, "", factory.Description()});
  records.push_back({server_key, "", library});
  // A class without the value is single-threaded, as on the platform this mirrors.
  if (factory.GetThreadingModel() != ThreadingModel::Single) {
    records.push_back({server_key, "ThreadingModel", ThreadingModelName(factory.GetThreadingModel())});
  }
  if (factory.ClassName().empty()) return;  // no programmatic identifier to give
  const std::string prog_id = factory.ProgID();
  records.push_back({prog_id, "", factory.Description()});
  records.push_back({prog_id + "\\Clsid", "", comrt::GuidToString(factory.ClassID())});
  records.push_back({class_key + "\\ProgID", "", prog_id});
}

}  // namespace

comrt::HResult TComServer::RegisterServer() {
  if (!whole_) return NotMadeWhole("DllRegisterServer");
  return SafeCall([&] {
    if (ServerFileName().empty()) {
      throw ComError(comrt::SELFREG_E_CLASS,
                     "Cannot register the classes of " + ServerName() + ": the path of its library is unknown");
    }
    std::vector<comrt::RegistryRecord> records;
    for (const TComObjectFactory* factory : Factories()) {
      if (IsRegistered(*factory)) AppendClassRecords(*factory, ServerFileName(), records);
    }
    OleCheck(comrt::RegistryWrite(records));
  });
}

comrt::HResult TComServer::UnregisterServer() {
  if (!whole_) return NotMadeWhole("DllUnregisterServer");
  return SafeCall([&] {
    std::vector<std::string> keys;
    for (const TComObjectFactory* factory : Factories()) {
      if (!IsRegistered(*factory)) continue;
      keys.push_back(ClassKey(*factory));
      if (!factory->ClassName().empty()) keys.push_back(factory->ProgID());
    }
    OleCheck(comrt::RegistryDeleteTrees(keys));
  });
}

}  // namespace comfw
