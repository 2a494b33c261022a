/*
 * Names the application and delivers each event inside RunGuarded, so an event whose handler
 * throws counts as unhandled.
 */
#include "Application.h"

#include "ErrorGuard.h"

namespace packdesk {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Packdesk"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace packdesk
