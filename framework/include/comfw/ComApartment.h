// The component runtime for the calling thread while this object lives.
#pragma once

#include <comfw/ComError.h>
#include <comrt/Apartment.h>
#include <comrt/Status.h>

namespace comfw {

class ComApartment {
 public:
  // Raises ComError when the runtime cannot start.
  ComApartment() { OleCheck(comrt::CoInitialize()); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() { comrt::CoUninitialize(); }
};

}  // namespace comfw
