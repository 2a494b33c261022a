/*
 * Creates an object of a registered class, without aggregation, and checks the status before
 * returning it.
 */
#include <comfw/ComError.h>
#include <comfw/CreateComObject.h>
#include <comrt/Creation.h>

namespace comfw {

ComPtr<comrt::IUnknown> CreateComObject(const comrt::Guid& clsid) {
  ComPtr<comrt::IUnknown> object;
  OleCheck(comrt::CoCreateInstance(clsid, nullptr, comrt::IID_IUnknown, object.Out()));
  return object;
}

}  // namespace comfw
