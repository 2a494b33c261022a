// The application's default error handler: an exception that leaves an
// event handler is shown in a message box and the program goes on with the
// state the handler reached. No exception reaches Qt's event loop.
#pragma once

#include <utility>

namespace packdesk {

// Shows the exception being handled; call only inside a catch block.
void ShowCurrentException() noexcept;

template <class Handler>
void RunGuarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ShowCurrentException();
  }
}

}  // namespace packdesk
