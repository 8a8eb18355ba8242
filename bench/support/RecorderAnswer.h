// The record pane asks its recorder on the drive's worker and shows the speeds when the answer comes: a
// picture of it waits for that answer.
#pragma once

#include <QWidget>
#include <QtTest/QTest>

#include "CRecordDlg.h"

namespace shots {

// True once no visible record pane below `root` (or `root` itself) awaits its recorder; false after 30 s.
inline bool RecorderAnswered(QWidget* root) {
  return QTest::qWaitFor([root] {  // the window's events go on between looks; the drive's worker keeps its core
    QList<CRecordDlg*> panes = root->findChildren<CRecordDlg*>();
    if (auto* self = qobject_cast<CRecordDlg*>(root)) panes.append(self);
    for (CRecordDlg* pane : panes)
      if (pane->isVisible() && pane->AwaitsRecorder()) return false;
    return true;
  }, 30000);
}

}  // namespace shots
