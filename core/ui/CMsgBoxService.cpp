#include "CMsgBoxService.h"

#include <QApplication>
#include <QThread>

#include "CMsgBoxDlg.h"
#include "CNoticeDlg.h"
#include "MainFrame.h"
#include "GuiBridge.h"
#include "ShutdownRequest.h"
#include "SplashThread.h"

WORD CMsgBoxService::IconIdOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return 0;
  }
}

int CMsgBoxService::Show(const MessageRequest& request) {
  if (!qApp) return DefaultAnswer(request.type);
  if (ShutdownRequested()) return CMsgBoxDlg::CancelAnswerOf(request.type);  // the program is closing
  int answer = DefaultAnswer(request.type);
  if (request.checked) {
    // A notice: its own dialog with the check box and the action button.
    RunOnGuiThread([&] {
      CloseSplashNow();  // a box never sits behind the start-up splash
      CNoticeDlg notice(nullptr);
      notice.m_body = request.text;
      notice.m_caption = request.caption;
      notice.m_checkText = request.checkText;
      notice.m_actionText = request.actionText;
      answer = notice.DoModal();
      *request.checked = notice.m_neverAgain != FALSE;
    });
    return answer;
  }
  RunOnGuiThread([&] {
    CloseSplashNow();  // a box never sits behind the start-up splash
    // Over the window the user works in, else the main window.
    QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : CMainFrame::GetMainFrame();
    CMsgBoxDlg box(over);
    box.SetButtons(request.type);
    box.SetCaption(request.caption);
    box.m_strMessage = request.text;
    box.m_wIconId = IconIdOf(request.type);
    if (request.type & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    answer = box.DoModal();
  });
  return answer;
}

void InstallQtGuiInvoker() {
  SetGuiInvoker(
      [](const std::function<void()>& fn) {
        QMetaObject::invokeMethod(qApp, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
      },
      [] { return !qApp || QThread::currentThread() == qApp->thread(); });
}

namespace {
CMsgBoxService g_msgBoxService;
}  // namespace

void InstallMsgBoxService() {
  InstallQtGuiInvoker();
  if (!InstalledMessageService()) SetMessageService(&g_msgBoxService);
}

void RemoveMsgBoxService() {
  if (InstalledMessageService() == &g_msgBoxService) SetMessageService(nullptr);
  ClearGuiInvoker();
}
