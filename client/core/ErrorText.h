// The message the application's error handler shows for an exception.
#pragma once

#include <string>

namespace packdesk {

// The message of the exception being handled; call only inside a catch block.
std::string MessageOfCurrentException();

}  // namespace packdesk
