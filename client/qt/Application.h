// The application object: a QApplication whose event delivery runs through
// the default error handler, so no exception escapes into the event loop.
#pragma once

#include <QApplication>

namespace packdesk {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace packdesk
