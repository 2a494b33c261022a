#include "Notices.h"

#include <QApplication>
#include <QMessageBox>

namespace packdesk {
namespace {

// Modal boxes over the active window, titled with the program's name.
class DesktopSink final : public NoticeSink {
 public:
  void Show(NoticeKind kind, const QString& text) override {
    const auto icon = kind == NoticeKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // the text of an entry or a strategy, never markup
    box.exec();
  }
  void Beep() override { QApplication::beep(); }
};

DesktopSink desktopSink;
NoticeSink* currentSink = &desktopSink;

}  // namespace

void ShowMessage(const QString& text) { currentSink->Show(NoticeKind::Message, text); }
void ShowError(const QString& text) { currentSink->Show(NoticeKind::Error, text); }
void Beep() { currentSink->Beep(); }

ScopedNoticeSink::ScopedNoticeSink(NoticeSink& sink) : previous_(currentSink) { currentSink = &sink; }
ScopedNoticeSink::~ScopedNoticeSink() { currentSink = previous_; }

}  // namespace packdesk
