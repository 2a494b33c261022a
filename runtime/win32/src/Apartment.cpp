// The calling thread's apartment on Windows is the system's.
#include <comrt/Apartment.h>

#include <objbase.h>

namespace comrt {

HResult CoInitialize() { return ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void CoUninitialize() { ::CoUninitialize(); }

std::int32_t IsApartmentStarted() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  return ::CoGetApartmentType(&type, &qualifier) == S_OK ? 1 : 0;
}

}  // namespace comrt
