#include "ErrorGuard.h"

#include "ErrorText.h"
#include "Notices.h"

#include <PrintableText.h>

#include <cstdio>

namespace packdesk {

void ShowCurrentException() noexcept {
  try {
    // A strategy's or a registry's own words may be among them.
    ShowError(QString::fromStdString(PrintableText(MessageOfCurrentException())));
  } catch (...) {
    // Showing failed as well (no memory left for a message box): the
    // terminal is the last place the user may still see it.
    std::fputs("Packdesk: an error occurred and could not be shown.\n", stderr);
  }
}

}  // namespace packdesk
