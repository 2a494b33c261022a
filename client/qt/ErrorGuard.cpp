#include "ErrorGuard.h"

#include "ErrorText.h"
#include "Notices.h"

#include <cstdio>

namespace packdesk {

void ShowCurrentException() noexcept {
  try {
    ShowError(QString::fromStdString(ShownMessage(MessageOfCurrentException())));
  } catch (...) {
    // Showing failed as well (no memory left for a message box): the
    // terminal is the last place the user may still see it.
    std::fputs("Packdesk: an error occurred and could not be shown.\n", stderr);
  }
}

}  // namespace packdesk
