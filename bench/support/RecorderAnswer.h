// The record pane asks its recorder on the drive's worker and shows the speeds when the answer comes: a
// picture of it waits for that answer.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "CRecordDlg.h"

namespace shots {

// True once no visible record pane below `root` (or `root` itself) awaits its recorder; false after 30 s.
inline bool RecorderAnswered(QWidget* root) {
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    QList<CRecordDlg*> panes = root->findChildren<CRecordDlg*>();
    if (auto* self = qobject_cast<CRecordDlg*>(root)) panes.append(self);
    bool waiting = false;
    for (CRecordDlg* pane : panes) waiting = waiting || (pane->isVisible() && pane->AwaitsRecorder());
    if (!waiting) return true;
    if (clock.elapsed() > 30000) return false;
    QEventLoop pause;  // the window thread's events go on; the drive's worker keeps its core
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  }
}

}  // namespace shots
