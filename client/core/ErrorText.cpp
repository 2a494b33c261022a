#include "ErrorText.h"

#include <exception>
#include <new>

namespace packdesk {

std::string MessageOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory: the request was too large for the memory of this machine.";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

}  // namespace packdesk
