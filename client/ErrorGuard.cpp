#include "ErrorGuard.h"

#include "Notices.h"

#include <cstdio>
#include <exception>
#include <new>

namespace packdesk {
namespace {

QString MessageOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Out of memory: the request was too large for the memory of this machine.");
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred.");
  }
}

}  // namespace

void ShowCurrentException() noexcept {
  try {
    ShowError(MessageOfCurrentException());
  } catch (...) {
    // Showing failed as well (no memory left for a message box): the
    // terminal is the last place the user may still see it.
    std::fputs("Packdesk: an error occurred and could not be shown.\n", stderr);
  }
}

}  // namespace packdesk
