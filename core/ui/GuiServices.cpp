#include "GuiServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "GuiBridge.h"
#include "MainFrame.h"
#include "MessageService.h"

namespace {

QMessageBox::StandardButtons ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

int AnswerOf(int button) {
  switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

class BoxService : public IMessageService {
 public:
  int Show(const MessageRequest& request) override {
    int answer = DefaultAnswer(request.type);
    RunOnGuiThread([&] {
      QMessageBox box(IconOf(request.type), QString::fromStdString(request.caption),
                      QString::fromStdString(request.text), ButtonsOf(request.type), CMainFrame::GetMainFrame());
      box.setDefaultButton(static_cast<QMessageBox::StandardButton>(int(ButtonOfAnswer(answer))));
      answer = AnswerOf(box.exec());
    });
    return answer;
  }

 private:
  static QMessageBox::StandardButton ButtonOfAnswer(int answer) {
    switch (answer) {
      case IDOK: return QMessageBox::Ok;
      case IDCANCEL: return QMessageBox::Cancel;
      case IDABORT: return QMessageBox::Abort;
      case IDRETRY: return QMessageBox::Retry;
      case IDIGNORE: return QMessageBox::Ignore;
      case IDYES: return QMessageBox::Yes;
      case IDNO: return QMessageBox::No;
      default: return QMessageBox::NoButton;
    }
  }
};

BoxService g_boxService;

}  // namespace

void InstallGuiServices() {
  SetGuiInvoker(
      [](const std::function<void()>& fn) {
        QMetaObject::invokeMethod(qApp, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
      },
      [] { return QThread::currentThread() == qApp->thread(); });
  SetMessageService(&g_boxService);
}

void RemoveGuiServices() {
  SetMessageService(nullptr);
  ClearGuiInvoker();
}
