#include "MainFrame.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include "AppMessages.h"
#include "SingleInstance.h"

namespace {
CMainFrame* g_mainFrame = nullptr;
}

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  g_mainFrame = this;
  setObjectName("TessaroMainWndClass");
  setWindowTitle(QString::fromStdString(GetAppName()));
}

CMainFrame::~CMainFrame() {
  endpoint_.reset();
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

CMainFrame* CMainFrame::GetMainFrame() { return g_mainFrame; }

void CMainFrame::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

bool CMainFrame::ServeActivation() {
  QPointer<CMainFrame> self(this);
  endpoint_ = ServeMainWindowEndpoint([self] {
    QMetaObject::invokeMethod(
        qApp, [self] { if (self) self->BringToFront(); }, Qt::QueuedConnection);
  });
  return endpoint_ != nullptr;
}
