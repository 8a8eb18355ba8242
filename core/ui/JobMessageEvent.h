// A message a job posts to one of its windows (CCDJob::PostMessage): delivered later on the GUI thread
// as an event of this type; the job window reads the message and its two words from it.
#pragma once

#include <QEvent>

#include "wintypes.h"

class JobMessageEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
  }
  JobMessageEvent(DWORD message, DWORD wParam, DWORD lParam)
      : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

  DWORD Message() const { return message_; }
  DWORD WParam() const { return wParam_; }
  DWORD LParam() const { return lParam_; }

 private:
  DWORD message_, wParam_, lParam_;
};
