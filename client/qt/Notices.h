// The program's message boxes and beep, behind a sink that tests replace so
// that they can see what the user would see without a modal window.
#pragma once

#include <QString>

namespace packdesk {

enum class NoticeKind {
  Message,  // a plain message box with a single OK button
  Error,    // the application's error handler reporting a failure
};

class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  virtual void Show(NoticeKind kind, const QString& text) = 0;
  virtual void Beep() = 0;
};

void ShowMessage(const QString& text);
void ShowError(const QString& text);
void Beep();

// Sends every notice to another sink while it lives, then restores the one before.
class ScopedNoticeSink {
 public:
  explicit ScopedNoticeSink(NoticeSink& sink);
  ScopedNoticeSink(const ScopedNoticeSink&) = delete;
  ScopedNoticeSink& operator=(const ScopedNoticeSink&) = delete;
  ~ScopedNoticeSink();

 private:
  NoticeSink* previous_;
};

}  // namespace packdesk
