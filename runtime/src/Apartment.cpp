#include "ServerTable.h"

#include <comrt/Apartment.h>
#include <comrt/Status.h>

namespace comrt {

namespace {
thread_local int starts = 0;
}

HResult CoInitialize() {
  ++starts;
  return starts == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (starts == 0) return;
  if (--starts > 0) return;
  // The last stop lets go of the servers that nothing uses any more.
  detail::ServerTable::Instance().LeaveApartment();
}

std::int32_t IsApartmentStarted() { return starts > 0 ? 1 : 0; }

}  // namespace comrt
